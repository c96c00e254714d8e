// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "text/TextBuffer.h"

#include <QColor>
#include <QFont>
#include <QPageRanges>
#include <QString>
#include <functional>

class QPrinter;

namespace zw {

// The print system's job title: the first 31 characters of `name`, never
// cutting a character in two.
QString jobTitle(const QString &name);

// What to put on paper and how it looks. The font's size is in points, so
// the paper shows the text at the size the screen does.
struct PrintRequest
{
    TextBuffer text;
    // The stretch of the text to print; -1 for all of it.
    int from = 0;
    int count = -1;
    QFont font;
    QColor color = Qt::black;
    // Pages to put on paper, counted from 1; empty for all.
    QPageRanges pages;
};

struct PrintOutcome
{
    int pagesPrinted = 0;
    // A page too small for a single line ended the job there.
    bool pageTooSmall = false;
    // Empty when the job was handed to the print system.
    QString error;
};

// Lays the text out on the printer's printable area, breaking lines wider
// than it, and paints it page by page. No widgets: it may run on a worker
// thread. `progress` hears the share done, 0 to 1000.
PrintOutcome printText(QPrinter &printer, const PrintRequest &request,
                       const std::function<void(int)> &progress = {});

} // namespace zw

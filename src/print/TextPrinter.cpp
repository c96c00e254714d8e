// SPDX-License-Identifier: GPL-3.0-or-later
#include "TextPrinter.h"

#include "core/Texts.h"

#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

namespace zw {

namespace {
constexpr int TitleLength = 31;
}

QString jobTitle(const QString &name)
{
    if (name.size() <= TitleLength)
        return name;
    int cut = TitleLength;
    if (name.at(cut - 1).isHighSurrogate() && name.at(cut).isLowSurrogate())
        --cut;
    return name.left(cut);
}

namespace {

// Walks the lines of the chosen stretch and hands each laid-out row to `place`,
// which says whether to go on.
class Pager
{
public:
    Pager(QPrinter &printer, QPainter &painter, const PrintRequest &request)
        : m_printer(printer), m_painter(painter), m_request(request),
          m_area(QPointF(0, 0), printer.pageRect(QPrinter::DevicePixel).size())
    {
    }

    // One pass over the text; returns false when the job must end early.
    bool run(const std::function<void(int)> &progress, PrintOutcome &outcome)
    {
        const TextBuffer &text = m_request.text;
        const int from = std::clamp(m_request.from, 0, text.length());
        const int end =
            m_request.count < 0 ? text.length() : std::min(text.length(), from + m_request.count);
        const int firstLine = text.lineAt(from);
        int lastLine = text.lineAt(end);
        // The empty line after a final break holds nothing to print.
        if (lastLine > firstLine && text.lineStart(lastLine) == end)
            --lastLine;

        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        const qreal width = m_area.width();
        const int total = std::max(1, end - from);
        for (int line = firstLine; line <= lastLine; ++line) {
            const int start = std::max(from, text.lineStart(line));
            const int stop = std::min(end, text.lineEnd(line));
            QTextLayout layout(text.text(start, stop - start), m_request.font, &m_printer);
            layout.setTextOption(option);
            layout.beginLayout();
            for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
                row.setLineWidth(width);
                if (!placeRow(row, outcome)) {
                    layout.endLayout();
                    return false;
                }
            }
            layout.endLayout();
            if (m_pastLastPage)
                return true;
            if (progress)
                progress(int(qint64(stop - from) * 1000 / total));
        }
        return true;
    }

    int pagesPainted() const { return m_painted; }

private:
    bool wanted(int page) const
    {
        return m_request.pages.isEmpty() || m_request.pages.contains(page);
    }

    bool placeRow(QTextLine &row, PrintOutcome &outcome)
    {
        const qreal height = row.height();
        if (m_y > 0 && m_y + height > m_area.height()) {
            ++m_page;
            m_y = 0;
            if (!m_request.pages.isEmpty() && m_page > m_request.pages.lastPage()) {
                m_pastLastPage = true;
                return true;
            }
        }
        if (m_pastLastPage)
            return true;
        // A height below zero is a font too large for the font engine's numbers.
        const bool tooSmall = m_y == 0 && (height > m_area.height() || height <= 0);
        if (wanted(m_page)) {
            if (m_page != m_lastPainted) {
                if (m_lastPainted != 0)
                    m_printer.newPage();
                m_lastPainted = m_page;
                ++m_painted;
            }
            row.setPosition(QPointF(0, m_y));
            m_painter.save();
            m_painter.setClipRect(m_area);
            row.draw(&m_painter, QPointF(0, 0));
            m_painter.restore();
        }
        if (tooSmall) {
            outcome.pageTooSmall = true;
            return false;
        }
        m_y += height;
        return true;
    }

    QPrinter &m_printer;
    QPainter &m_painter;
    const PrintRequest &m_request;
    QRectF m_area;
    int m_page = 1;
    int m_lastPainted = 0;
    int m_painted = 0;
    qreal m_y = 0;
    bool m_pastLastPage = false;
};

} // namespace

PrintOutcome printText(QPrinter &printer, const PrintRequest &request,
                       const std::function<void(int)> &progress)
{
    PrintOutcome outcome;
    QPainter painter;
    if (!painter.begin(&printer)) {
        outcome.error = Texts::PrinterInvalid;
        return outcome;
    }
    painter.setPen(request.color);
    // Copies and collation are the print system's, as the printer object hands them on.
    Pager pager(printer, painter, request);
    pager.run(progress, outcome);
    // A job with nothing on it is still one empty page.
    outcome.pagesPrinted = std::max(1, pager.pagesPainted());
    if (!painter.end())
        outcome.error = Texts::PrinterOperationUnavailable;
    return outcome;
}

} // namespace zw

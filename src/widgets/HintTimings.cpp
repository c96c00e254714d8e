// SPDX-License-Identifier: GPL-3.0-or-later
#include "HintTimings.h"

#include <QApplication>
#include <QProxyStyle>

namespace zw {

namespace {

// Keeps the tooltip timings and feeds the two delays to Qt through a proxy style. Later calls of
// setHintTimings() need only replace the values, since styleHint() reads them afresh whenever Qt
// asks.
HintTimings current;

class HintTimingStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return current.hintPause;
        if (hint == SH_ToolTip_FallAsleepDelay)
            return current.hintShortPause;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

void setHintTimings(const HintTimings &timings)
{
    current = timings;
    // A second proxy would wrap nothing new; QApplication owns the one set here.
    if (!dynamic_cast<HintTimingStyle *>(QApplication::style()))
        QApplication::setStyle(new HintTimingStyle);
}

const HintTimings &hintTimings()
{
    return current;
}

} // namespace zw

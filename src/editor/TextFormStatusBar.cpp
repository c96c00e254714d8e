// SPDX-License-Identifier: GPL-3.0-or-later
// The status bar: hint panel width, the hint, the clock, moving and hiding it.
#include "TextForm.h"

#include "widgets/ApplicationHint.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"

#include <QTimer>

#include <chrono>
#include <ctime>

namespace {

constexpr int HintPanel = 0;
constexpr int ClockPanel = 2;
// What the marker and clock panels leave the hint panel of the client width.
constexpr int FixedPanelsWidth = 195;

// "<short date> <long time>" in the user's regional formats.
QString clockText()
{
    // The clock armClock counts with: time() reads a coarser one, which may
    // still say the last second a millisecond after the new one began.
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[128];
    const std::size_t n = std::strftime(buffer, sizeof buffer, "%x %X", &local);
    return QString::fromLocal8Bit(buffer, qsizetype(n));
}

} // namespace

void TTextForm::createStatusBar()
{
    StatusBar = new zw::StatusBar(QStringLiteral("StatusBar"), centralWidget());
    StatusBar->addPanel(480, Qt::AlignLeft);
    StatusBar->addPanel(55, Qt::AlignHCenter);
    StatusBar->addPanel(95, Qt::AlignHCenter, QStringLiteral("DD.MM.JJJJ HH:MM:SS"),
                        zw::StatusBar::Changes::Quiet);
    StatusBar->onDblClick = [this] { StatusBarDblClick(); };
    m_bars->addBar(StatusBar, zw::BarLayout::Edge::Bottom);
}

void TTextForm::FormResize()
{
    const int w = width();
    StatusBar->setPanelWidth(HintPanel, w > FixedPanelsWidth ? w - FixedPanelsWidth : 0);
}

void TTextForm::DisplayHint()
{
    StatusBar->setPanelText(HintPanel, zw::ApplicationHint::instance().hint());
}

void TTextForm::ClockTimer()
{
    StatusBar->setPanelText(ClockPanel, clockText());
}

// The panel shows seconds, so it changes once a second: the clock wakes a
// millisecond after each second begins, and the panel changes with the
// second while the window sleeps in between. Ticking every 200 ms only
// bounded how late the change came, at five wake-ups a second.
void TTextForm::armClock()
{
    using namespace std::chrono;
    const auto intoSecond =
        duration_cast<microseconds>(system_clock::now().time_since_epoch()) % seconds(1);
    Clock->start(ceil<milliseconds>(seconds(1) - intoSecond) + milliseconds(1));
}

zw::BarLayout::Edge TTextForm::statusBarAlign() const
{
    return m_bars->edge(StatusBar);
}

void TTextForm::StatusBarDblClick()
{
    using Edge = zw::BarLayout::Edge;
    m_bars->setEdge(StatusBar, statusBarAlign() == Edge::Top ? Edge::Bottom : Edge::Top);
}

void TTextForm::StatusleisteClick()
{
    StatusBar->setVisible(StatusBar->isHidden());
    Statusleiste->setChecked(!Statusleiste->isChecked());
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The toolbar, the status bar, the hints they show and the clock, driven
// through the real window on the offscreen platform.
#include "TestSupport.h"

#include "dialogs/FindDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/ApplicationHint.h"
#include "widgets/ImageList.h"
#include "widgets/MenuItem.h"
#include "widgets/PlainGlyphs.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QCursor>
#include <QDialog>
#include <QHelpEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <ctime>

using zw::ToolButton;
using Style = zw::ToolButton::Style;

namespace {

// Collects what is painted on one widget, and when.
class PaintRecorder : public QObject
{
public:
    // The recorder has no parent, so its creator owns it; destroying it also takes the filter off
    // the widget. It counts from construction on, and a paint still pending at that moment is
    // counted too, so tests that need a quiet start let the event loop run first.
    explicit PaintRecorder(QWidget *widget) { widget->installEventFilter(this); }
    // The union of all regions painted since the last reset, in the widget's own coordinates, so
    // it compares directly with panelRect() or, for a bar, its buttons' geometry(). A test starts
    // a new measurement by assigning an empty region.
    QRegion painted;
    // One entry for each paint event, in order. The clock is steady, so differences between two
    // recorders' entries are not disturbed by a change of the system time.
    std::vector<std::chrono::steady_clock::time_point> times;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // The filter runs before the widget handles the event, so the times mark the start of a
        // paint. Returning false below lets the widget paint as usual; true would swallow the
        // event and leave it undrawn.
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent *>(event)->region();
            times.push_back(std::chrono::steady_clock::now());
        }
        return false;
    }
};

// Closes every popup, such as a context menu, once it is up, and records
// its object name. Stops when destroyed.
class PopupCloser
{
public:
    // The timer polls because a menu may block its opener in a nested event loop, where timers
    // still fire. The lambda holds this, so the object has to stay where it was built; the timer
    // member ends the connection with it.
    PopupCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            // One popup is closed per tick, so nested popups go one after the other. The name is
            // noted before close(), since a popup set to delete itself on closing may not outlive
            // that call.
            if (QWidget *popup = QApplication::activePopupWidget()) {
                seen << popup->objectName();
                popup->close();
            }
        });
        m_timer.start();
    }
    // One entry per closing, so a menu that opens twice shows up twice and a comparison with the
    // whole list notices it. Declared before the timer, the list is destroyed after it.
    QStringList seen;

private:
    QTimer m_timer;
};

// The window coordinates of a point of one of its widgets.
QPoint inWindow(const QWidget *widget, QPoint pos)
{
    return widget->mapTo(widget->window(), pos);
}

QWindow *windowOf(const QWidget *widget)
{
    // The handle is null until the top-level window has a native window, so callers need an opened
    // form or dialog.
    return widget->window()->windowHandle();
}

} // namespace

// Qt Test calls init() and cleanup() around each data row, not just each function, so every row
// works on a newly opened window and may leave it moved, hidden or edited.
class TstBars : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void toolButtons_data();
    void toolButtons();
    void buttonRowAtDesignWidth();
    void glyphsRender();
    void pressedGlyph_data();
    void pressedGlyph();
    void disabledButtonIgnoresPress();
    void dividerClickMovesToolBar_data();
    void dividerClickMovesToolBar();
    void barsAndTextAreaShareTheClient_data();
    void barsAndTextAreaShareTheClient();
    void toolBarWraps_data();
    void toolBarWraps();
    void statusPanels_data();
    void statusPanels();
    void sameTextPaintsNothing();
    void newTextRepaintsInsideTheBevel();
    void plainGlyphsDrawAsDrawText_data();
    void plainGlyphsDrawAsDrawText();
    void editsRepaintOnlyWhatChangedState();
    void menuHints_data();
    void menuHints();
    void menuBarTitleHints_data();
    void menuBarTitleHints();
    void toolButtonHints_data();
    void toolButtonHints();
    void menuHintsOverARestingPointer();
    void clock();
    void caretBlinksWithTheClock();
    void contextMenuOpensOnRelease_data();
    void contextMenuOpensOnRelease();
    void shiftF10OpensTheContextMenu_data();
    void shiftF10OpensTheContextMenu();

private:
    // Clicks, or double-clicks, at a point of one of the window's widgets,
    // through the window as the platform delivers it.
    static void click(QWidget *widget, QPoint pos = {})
    {
        // A null point stands for the widget's centre. QPoint(0, 0) is null too, so the top left
        // corner cannot be asked for explicitly.
        QTest::mouseClick(windowOf(widget), Qt::LeftButton, {},
                          inWindow(widget, pos.isNull() ? widget->rect().center() : pos));
    }
    static void doubleClick(QWidget *widget, QPoint pos = {})
    {
        // Positions follow the same rule as in click(). The point is mapped when the call is made,
        // so it fits wherever earlier steps have moved the widget.
        QTest::mouseDClick(windowOf(widget), Qt::LeftButton, {},
                           inWindow(widget, pos.isNull() ? widget->rect().center() : pos));
    }
    // Runs one named step of the bar scenarios.
    void step(const QString &name);
    // The visible widgets of the client area, top to bottom, after checking
    // they cover it exactly, with no gap and no overlap.
    QStringList stacking();

    // Replaced for every data row: init() fills it and cleanup() empties it. Pointers to its
    // widgets are good only within one run of a test function.
    std::unique_ptr<TTextForm> m_form;
};

void TstBars::init()
{
    // The hint belongs to a single application-wide object that outlives the form. Cleared before
    // the window opens, it cannot carry one row's text into the next row's status bar.
    zw::ApplicationHint::instance().setHint(QString());
    QVERIFY(testing::openForm(m_form));
}

void TstBars::cleanup()
{
    m_form.reset();
    // The tooltip belongs to the application and not to the form, so destroying the form alone
    // could leave it up for the next row, where a button without a hint expects none.
    QToolTip::hideText();
}

void TstBars::toolButtons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Style>("style");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<int>("glyph");
    QTest::addColumn<bool>("enabled");
    // The expected state of a newly opened form. A glyph of -1 means the entry shows no image, and
    // an empty hint means it has no tooltip.
    struct Row
    {
        const char *name;
        Style style;
        int width;
        const char *hint;
        int glyph;
        bool enabled;
    };
    // The order of the rows is itself under test, because each row's position becomes the index
    // looked up in the bar. A row added in the middle shifts all that follow, and the count of 25
    // and the total width checked elsewhere change with it.
    const Row rows[] = {
        {"New", Style::Button, 23, "Neue Datei", 10, true},
        {"Open", Style::Button, 23, "Datei öffnen...", 12, true},
        {"Save", Style::Button, 23, "Datei speichern", 13, false},
        {"SaveAs", Style::Button, 23, "Datei speichern unter...", 11, true},
        {"Trenner1", Style::Divider, 8, "", -1, true},
        {"ExitButton", Style::Button, 23, "Beenden", 9, true},
        {"Trenner2", Style::Divider, 8, "", -1, true},
        {"Print", Style::Button, 23, "Drucken...", 0, true},
        {"Trenner3", Style::Divider, 8, "", -1, true},
        {"Undo", Style::Button, 23, "Rückgängig", 1, false},
        {"Cut", Style::Button, 23, "Ausschneiden", 2, false},
        {"Copy", Style::Button, 23, "Kopieren", 3, false},
        {"Paste", Style::Button, 23, "Einfügen", 4, false},
        {"Trenner4", Style::Divider, 8, "", -1, true},
        {"WordWrap", Style::Button, 23, "Zeilenumbruch", 14, true},
        {"Trenner5", Style::Divider, 7, "", -1, true},
        {"Font", Style::Button, 23, "Schriftart...", 8, true},
        {"Color", Style::Button, 23, "Schriftfarbe...", 15, true},
        {"Trenner6", Style::Divider, 7, "", -1, true},
        {"Bold", Style::Button, 23, "Fett", 5, true},
        {"Italic", Style::Button, 23, "Kursiv", 6, true},
        {"Underline", Style::Button, 23, "Unterstrichen", 7, true},
        {"StrikeOut", Style::Button, 23, "Durchgestrichen", 16, true},
        {"Trenner7", Style::Separator, 8, "", -1, true},
        {"ReadOnly", Style::Button, 23, "Schreibschutz", 17, true},
    };
    int index = 0;
    for (const Row &r : rows)
        QTest::newRow(r.name) << index++ << QString::fromUtf8(r.name) << r.style << r.width
                              << QString::fromUtf8(r.hint) << r.glyph << r.enabled;
}

// Each row is the button at that place in the bar, following the one before.
void TstBars::toolButtons()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QFETCH(Style, style);
    QFETCH(int, width);
    QFETCH(QString, hint);
    QFETCH(int, glyph);
    QFETCH(bool, enabled);
    // The table lists Print as enabled, which holds only where a printer is installed; without one
    // the expectation turns to disabled.
    enabled = enabled && !(name == QLatin1String("Print") && m_form->noPrinterInstalled());
    const QList<ToolButton *> buttons = m_form->ToolBar->buttons();
    QCOMPARE(buttons.size(), 25);
    ToolButton *button = buttons[index];
    QCOMPARE(button->objectName(), name);
    QCOMPARE(button->style(), style);
    QCOMPARE(button->size(), QSize(width, 22));
    // QRect::right() is the last pixel inside, so the next button starts at right() + 1: with New
    // 23 wide at x, its right() is x + 22 and Open starts at x + 23. This needs the whole row on
    // one line, as it is at the design width.
    if (index > 0) {
        const QRect before = buttons[index - 1]->geometry();
        QCOMPARE(button->pos(), QPoint(before.right() + 1, before.top()));
    } else {
        // The first button has no neighbour to follow, so it is placed against the bar's frame, by
        // the same distance from the left and from the top.
        const int edge = m_form->ToolBar->frameWidth();
        QCOMPARE(button->pos(), QPoint(edge, edge));
    }
    QCOMPARE(button->hint(), hint);
    QCOMPARE(button->imageIndex(), glyph);
    QCOMPARE(button->isEnabled(), enabled);

    // The tooltip is the hint, for disabled buttons too; none without one.
    QHelpEvent help(QEvent::ToolTip, button->rect().center(),
                    button->mapToGlobal(button->rect().center()));
    // Sending the help event directly skips the hover delay and handles it before the call
    // returns, so a tooltip with text can be checked at once.
    QApplication::sendEvent(button, &help);
    if (hint.isEmpty()) {
        // Qt hides a tooltip with a short delay, so the absence of one is polled for, unlike its
        // presence.
        QTRY_VERIFY(!QToolTip::isVisible());
    } else {
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), hint);
    }
}

void TstBars::buttonRowAtDesignWidth()
{
    // The table in toolButtons_data() adds up to this width: 18 buttons of 23 make 414, five
    // dividing entries of 8 and two of 7 make 54, together 468.
    const QList<ToolButton *> buttons = m_form->ToolBar->buttons();
    QCOMPARE(buttons.constLast()->geometry().right() + 1 - buttons.constFirst()->x(), 468);
    QCOMPARE(buttons.constLast()->y(), buttons.constFirst()->y());
    // One row of 22 plus 4 for the frame, the same sum toolBarWraps() uses for several rows.
    QCOMPARE(m_form->ToolBar->height(), 26);
    QCOMPARE(m_form->ToolBar->rowCount(), 1);
}

void TstBars::glyphsRender()
{
    const zw::ImageList *images = m_form->ToolbarImages;
    // The buttons use glyphs 0 to 17 in their normal state, and 18 to 21 are the pressed looks
    // listed in pressedGlyph_data(), which makes 22.
    QCOMPARE(images->count(), 22);
    QCOMPARE(images->size(), QSize(16, 16));
    for (int i = 0; i < images->count(); ++i) {
        const QIcon icon = images->icon(i, Qt::black);
        QVERIFY2(!icon.isNull(), qPrintable(QString::number(i)));
        // ARGB32 keeps the alpha channel, on which the search for a drawn pixel rests. A format
        // without alpha would report every pixel as opaque and let an empty glyph pass.
        const QImage image =
            icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(16, 16));
        // Both loops stop at the first pixel that is not fully transparent. A single such pixel is
        // enough, so this tells an empty glyph from a drawn one but does not check its shape.
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0;
        QVERIFY2(drawn, qPrintable(QStringLiteral("glyph %1 is empty").arg(i)));
    }
}

void TstBars::pressedGlyph_data()
{
    // Four buttons times three gestures give twelve rows. The pressed glyph applies to the two
    // left-button gestures only; in the right-click rows the normal glyph is expected throughout.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QString>("gesture");
    const struct
    {
        const char *name;
        int normal, pressed;
    } buttons[] = {{"Open", 12, 18}, {"ExitButton", 9, 19}, {"Print", 0, 20}, {"Color", 15, 21}};
    for (const auto &b : buttons) {
        for (const char *gesture : {"left click", "right click", "drag off"})
            QTest::addRow("%s, %s", b.name, gesture)
                << QString::fromUtf8(b.name) << b.normal << b.pressed << QString::fromUtf8(gesture);
    }
}

// The four buttons show another glyph while the left button holds them.
void TstBars::pressedGlyph()
{
    QFETCH(QString, name);
    QFETCH(int, normal);
    QFETCH(int, pressed);
    QFETCH(QString, gesture);
    auto *button = m_form->ToolBar->findChild<ToolButton *>(name);
    QVERIFY(button);
    // The glyphs of a usable button: without a printer Print starts disabled.
    button->setEnabled(true);
    QStringList events;
    // The handler already in place is copied and called from the new one, so the button's own
    // reaction to the release still takes place. It is called without a check, so this works only
    // for buttons that have one.
    const auto mouseUp = button->onMouseUp;
    button->onMouseUp = [&events, mouseUp](Qt::MouseButton b) {
        events << QStringLiteral("up");
        mouseUp(b);
    };
    // The click handler is replaced and not passed on, so the button's real command does not run
    // in the middle of the test.
    button->onClick = [&events] { events << QStringLiteral("click"); };

    // The right button opens the context menu.
    PopupCloser popups;
    QWindow *window = windowOf(button);
    const QPoint inside = inWindow(button, button->rect().center());
    const Qt::MouseButton mouse =
        gesture == QLatin1String("right click") ? Qt::RightButton : Qt::LeftButton;
    QTest::mousePress(window, mouse, {}, inside);
    // The glyph is read between press and release, the only time the pressed one may be seen. For
    // Open that is 18 with the left button and still 12 with the right.
    QCOMPARE(button->imageIndex(), mouse == Qt::LeftButton ? pressed : normal);
    if (gesture == QLatin1String("drag off")) {
        // Forty pixels below the button's lower edge. The button still gets the release, because
        // Qt keeps sending mouse events to the widget where the press began; it reports the
        // release but no click.
        const QPoint outside = inWindow(button, QPoint(button->width() / 2, button->height() + 40));
        QTest::mouseMove(window, outside);
        QTest::mouseRelease(window, mouse, {}, outside);
        QCOMPARE(events, QStringList{QStringLiteral("up")});
    } else {
        QTest::mouseRelease(window, mouse, {}, inside);
        if (mouse == Qt::LeftButton)
            QCOMPARE(events, (QStringList{QStringLiteral("up"), QStringLiteral("click")}));
        else
            QCOMPARE(events, QStringList{QStringLiteral("up")});
    }
    // Only the right button brings up a menu, and exactly one. The left-button gestures must leave
    // the list empty.
    QCOMPARE(popups.seen,
             mouse == Qt::RightButton ? QStringList{QStringLiteral("PopupMenu")} : QStringList());
    // Whatever the gesture, the normal glyph has to be back at the end, also after a release
    // outside the button.
    QCOMPARE(button->imageIndex(), normal);
}

void TstBars::disabledButtonIgnoresPress()
{
    ToolButton *print = m_form->Print;
    // Disabled explicitly, so the result is the same with and without a printer. Glyph 0 is then
    // expected at every stage; the pressed look would be 20.
    print->setEnabled(false);
    int clicks = 0;
    print->onClick = [&clicks] { ++clicks; };
    QTest::mousePress(windowOf(print), Qt::LeftButton, {}, inWindow(print, print->rect().center()));
    QCOMPARE(print->imageIndex(), 0);
    QTest::mouseRelease(windowOf(print), Qt::LeftButton, {},
                        inWindow(print, print->rect().center()));
    QCOMPARE(print->imageIndex(), 0);
    QCOMPARE(clicks, 0);
}

// An empty target stands for the bar's free area. Trenner7 has the Separator style, unlike the
// dividers, and a click on it leaves the bar in place; a double-click on the disabled Save acts
// like one on the free area.
void TstBars::dividerClickMovesToolBar_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<bool>("moves");
    QTest::newRow("click on divider") << QStringLiteral("Trenner3") << false << true;
    QTest::newRow("click on last divider") << QStringLiteral("Trenner6") << false << true;
    QTest::newRow("click on separator") << QStringLiteral("Trenner7") << false << false;
    QTest::newRow("click on free area") << QString() << false << false;
    QTest::newRow("double-click on free area") << QString() << true << true;
    QTest::newRow("double-click on disabled button") << QStringLiteral("Save") << true << true;
}

void TstBars::dividerClickMovesToolBar()
{
    QFETCH(QString, target);
    QFETCH(bool, doubleClick);
    QFETCH(bool, moves);
    using Edge = zw::BarLayout::Edge;
    zw::ToolBar *bar = m_form->ToolBar;
    // Without a target the bar itself is clicked, 40 pixels beyond the last button. The row is 468
    // wide, so the point lies a little past 500, within the design width of 675.
    QWidget *widget = bar;
    // Right of the last button.
    QPoint pos(bar->buttons().constLast()->geometry().right() + 40, bar->height() / 2);
    if (!target.isEmpty()) {
        widget = bar->findChild<ToolButton *>(target);
        QVERIFY(widget);
        pos = widget->rect().center();
    }
    if (target.isEmpty())
        QVERIFY(!bar->childAt(pos));
    // The fetched flag hides the method of the same name, so the method has to be called through
    // this.
    if (doubleClick)
        this->doubleClick(widget, pos);
    else
        click(widget, pos);
    // The recorded edge and the real position are checked separately, so an alignment that changes
    // without the layout following, or the reverse, fails.
    QCOMPARE(m_form->toolBarAlign(), moves ? Edge::Bottom : Edge::Top);
    QCOMPARE(bar->y() > m_form->Richedit->y(), moves);
}

// An unknown name fails the test, but QFAIL leaves only this function. Callers have to look at
// currentTestFailed() before they go on.
void TstBars::step(const QString &name)
{
    TTextForm &form = *m_form;
    if (name == QLatin1String("Trenner3"))
        click(form.Trenner3);
    else if (name == QLatin1String("BarDbl"))
        doubleClick(form.ToolBar, QPoint(form.ToolBar->width() - 20, form.ToolBar->height() / 2));
    else if (name == QLatin1String("StatusDbl"))
        doubleClick(form.StatusBar, form.StatusBar->panelRect(1).center());
    else if (name == QLatin1String("Symbolleiste"))
        form.Symbolleiste->trigger();
    else if (name == QLatin1String("Statusleiste"))
        form.Statusleiste->trigger();
    else
        QFAIL(qPrintable(QStringLiteral("no step ") + name));
    // Layout changes may be posted and not done at once. Handling them here means the next step
    // clicks where the bars now are, and stacking() measures the finished layout.
    QCoreApplication::processEvents();
}

// Any mismatch is logged and gives an empty list. The expected orders always contain the text
// area, so an empty list can never pass for a match.
QStringList TstBars::stacking()
{
    QWidget *client = m_form->centralWidget();
    QList<QWidget *> shown;
    for (QWidget *w :
         {static_cast<QWidget *>(m_form->ToolBar), static_cast<QWidget *>(m_form->StatusBar),
          static_cast<QWidget *>(m_form->Richedit)}) {
        if (w->isVisible())
            shown.append(w);
    }
    // The list starts in a fixed order, so it is sorted by position to show the real one. Two
    // widgets at the same y sort either way, but the second then fails the geometry check below.
    std::sort(shown.begin(), shown.end(), [](QWidget *a, QWidget *b) { return a->y() < b->y(); });
    QStringList names;
    int top = 0;
    for (QWidget *w : shown) {
        names.append(w->objectName());
        // Each widget must start where the one above ended and span the full client width; only
        // its height is taken from the widget itself. This catches gaps and overlaps in one
        // comparison.
        const QRect expected(0, top, client->width(), w->height());
        if (w->geometry() != expected) {
            qWarning() << w->objectName() << w->geometry() << "expected" << expected;
            return {};
        }
        top += w->height();
    }
    // The loop cannot see a strip left free below the last widget, or one reaching past the client
    // area, so the sum of the heights is compared as well.
    if (top != client->height()) {
        qWarning() << "the widgets end at" << top << "of" << client->height();
        return {};
    }
    return names;
}

// The letters stand for the three widgets from top to bottom, and each row starts from T, R, S. A
// hidden bar is missing from the expected order.
void TstBars::barsAndTextAreaShareTheClient_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("order");
    const QString T = QStringLiteral("ToolBar"), S = QStringLiteral("StatusBar"),
                  R = QStringLiteral("Richedit");
    QTest::newRow("design") << QStringList() << QStringList{T, R, S};
    // A bar moved to an edge takes its outermost place.
    QTest::newRow("toolbar to the bottom") << QStringList{"Trenner3"} << QStringList{R, S, T};
    QTest::newRow("toolbar back to the top")
        << QStringList{"Trenner3", "BarDbl"} << QStringList{T, R, S};
    QTest::newRow("status bar to the top") << QStringList{"StatusDbl"} << QStringList{S, T, R};
    QTest::newRow("status bar back")
        << QStringList{"StatusDbl", "StatusDbl"} << QStringList{T, R, S};
    // Step by step: the status bar goes up, giving S, T, R; the toolbar goes down, giving S, R, T;
    // the status bar comes back below it, giving R, T, S. Compare the first toolbar row, where the
    // toolbar moves last and ends outermost.
    QTest::newRow("both at the bottom")
        << QStringList{"StatusDbl", "Trenner3", "StatusDbl"} << QStringList{R, T, S};
    // Hidden bars leave their room to the text area.
    QTest::newRow("toolbar hidden") << QStringList{"Symbolleiste"} << QStringList{R, S};
    QTest::newRow("status bar hidden") << QStringList{"Statusleiste"} << QStringList{T, R};
    QTest::newRow("both hidden") << QStringList{"Symbolleiste", "Statusleiste"} << QStringList{R};
    QTest::newRow("toolbar shown again")
        << QStringList{"Symbolleiste", "Symbolleiste"} << QStringList{T, R, S};
    // A bar shown again takes the outermost place at its edge.
    QTest::newRow("status bar shown below the toolbar")
        << QStringList{"Trenner3", "Statusleiste", "Statusleiste"} << QStringList{R, T, S};
    // The status bar goes up for S, T, R, hiding the toolbar leaves S, R, and showing it puts it
    // above the status bar: T, S, R.
    QTest::newRow("toolbar shown above the status bar")
        << QStringList{"StatusDbl", "Symbolleiste", "Symbolleiste"} << QStringList{T, S, R};
    // The status bar moves while the toolbar is hidden, R, S becoming S, R. The toolbar then
    // returns to its top edge outside the status bar, although it was there first.
    QTest::newRow("moved while hidden")
        << QStringList{"Symbolleiste", "StatusDbl", "Symbolleiste"} << QStringList{T, S, R};
}

void TstBars::barsAndTextAreaShareTheClient()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, order);
    for (const QString &name : steps) {
        step(name);
        // A failed step has only returned from step(), so without this the remaining steps and
        // checks would run on a layout nobody asked for.
        if (QTest::currentTestFailed())
            return;
    }
    QCOMPARE(stacking(), order);
    // The menu's check marks must agree with what is really shown, whether or not the steps went
    // through the menu.
    QCOMPARE(m_form->Symbolleiste->isChecked(), m_form->ToolBar->isVisible());
    QCOMPARE(m_form->Statusleiste->isChecked(), m_form->StatusBar->isVisible());
    using Edge = zw::BarLayout::Edge;
    // indexOf() gives -1 for a hidden toolbar, and the edge is then not compared. The text area is
    // in every expected order, so its index is always usable.
    const int toolBar = int(order.indexOf(QStringLiteral("ToolBar")));
    const int richedit = int(order.indexOf(QStringLiteral("Richedit")));
    if (toolBar >= 0)
        QCOMPARE(m_form->toolBarAlign(), toolBar < richedit ? Edge::Top : Edge::Bottom);
}

void TstBars::toolBarWraps_data()
{
    QTest::addColumn<int>("width");
    QTest::newRow("300") << 300;
    QTest::newRow("150") << 150;
}

void TstBars::toolBarWraps()
{
    QFETCH(int, width);
    TTextForm &form = *m_form;
    zw::ToolBar *bar = form.ToolBar;
    form.resize(width, form.height());
    // A window system may apply the new size later, so the width is polled, and the events after
    // it are handled before the rows are counted.
    QTRY_COMPARE(form.width(), width);
    QCoreApplication::processEvents();
    const int rows = bar->rowCount();
    QVERIFY2(rows >= 2, qPrintable(QString::number(rows)));
    // Each row is 22 high and the frame adds 4 once, not per row: two rows give 48, three give 70.
    QCOMPARE(bar->height(), 22 * rows + 4);
    // Every button lies inside the bar, none on another.
    QRegion used;
    // The region collects the places taken so far, so each button is compared with all earlier
    // ones and not just its neighbour, as a wrapped row could also collide with the row above.
    const QRect inner = bar->contentsRect();
    for (ToolButton *button : bar->buttons()) {
        QVERIFY2(inner.contains(button->geometry()), qPrintable(button->objectName()));
        QVERIFY2(!used.intersects(button->geometry()), qPrintable(button->objectName()));
        used += button->geometry();
    }
    // The last row has to end flush with the inner area; a bar higher than its rows need would
    // show here.
    QCOMPARE(bar->buttons().constLast()->geometry().bottom(), inner.bottom());
    QCOMPARE(stacking(), (QStringList{"ToolBar", "Richedit", "StatusBar"}));

    // Widened again, the bar must give back the height it took: one row, 22 + 4 = 26.
    form.resize(675, form.height());
    QTRY_COMPARE(form.width(), 675);
    QCoreApplication::processEvents();
    QCOMPARE(bar->height(), 26);
    QCOMPARE(stacking(), (QStringList{"ToolBar", "Richedit", "StatusBar"}));
}

void TstBars::statusPanels_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("hintPanel");
    // The widths leave 140 for the clock: 675 - 480 - 55 = 140 and 196 - 1 - 55 = 140. At 195 the
    // hint panel has nothing left, and at 100 it stays at 0 instead of going negative, while the
    // clock panel shrinks to 45.
    QTest::newRow("design width") << 675 << 480;
    QTest::newRow("one pixel left") << 196 << 1;
    QTest::newRow("nothing left") << 195 << 0;
    QTest::newRow("narrower still") << 100 << 0;
}

void TstBars::statusPanels()
{
    QFETCH(int, width);
    QFETCH(int, hintPanel);
    TTextForm &form = *m_form;
    zw::StatusBar *bar = form.StatusBar;
    form.resize(width, form.height());
    QTRY_COMPARE(form.width(), width);
    QCOMPARE(bar->panelCount(), 3);
    QCOMPARE(bar->panelWidth(0), hintPanel);
    QCOMPARE(bar->panelWidth(1), 55);
    // With a hint panel of width 0, the marker panel starts at the very left edge.
    QCOMPARE(bar->panelRect(1).left(), hintPanel);
    // The clock panel reaches the bar's right end.
    QCOMPARE(bar->width(), width);
    QCOMPARE(bar->panelRect(2).left(), hintPanel + 55);
    QCOMPARE(bar->panelRect(2).right(), width - 1);
}

// Setting a panel's text again paints nothing.
void TstBars::sameTextPaintsNothing()
{
    TTextForm &form = *m_form;
    // A tick would write to panel 2 by itself and mix its repaint into the measured ones.
    form.Clock->stop();
    zw::StatusBar *bar = form.StatusBar;
    PaintRecorder recorder(bar);
    bar->setPanelText(1, QStringLiteral("eins"));
    // Given a rectangle, QRegion::contains() asks for overlap and not for full cover. That suits
    // here, since a new text leaves part of its panel unpainted.
    QTRY_VERIFY(recorder.painted.contains(bar->panelRect(1)));

    recorder.painted = QRegion();
    // A change in panel 0 gives a repaint to wait for. That it stays clear of panel 1 shows that
    // the bar does not redraw as a whole.
    bar->setPanelText(0, QStringLiteral("anders"));
    QTRY_VERIFY(!recorder.painted.isEmpty());
    // Only the panel that changed is painted.
    QVERIFY(!recorder.painted.intersects(bar->panelRect(1)));

    recorder.painted = QRegion();
    bar->setPanelText(1, QStringLiteral("eins"));
    // The repaint of another change shows whether the same text asked for one too.
    bar->setPanelText(2, QStringLiteral("zwei"));
    // Waiting for nothing to happen has no natural end, so panel 2's paint serves as the signal: a
    // repaint asked for earlier by panel 1 would be in the region by then.
    QTRY_VERIFY(!recorder.painted.isEmpty());
    QVERIFY(!recorder.painted.intersects(bar->panelRect(1)));
    QCOMPARE(bar->panelText(1), QStringLiteral("eins"));
}

// A new text repaints only inside its panel's bevel, at once, and the bar on
// the screen then looks as a whole repaint draws it.
void TstBars::newTextRepaintsInsideTheBevel()
{
    TTextForm &form = *m_form;
    form.Clock->stop();
    zw::StatusBar *bar = form.StatusBar;
    // Lets the paints of the opening window finish before the recorder starts, for a whole repaint
    // of the bar would touch the bevel.
    QTest::qWait(50);
    PaintRecorder recorder(bar);
    bar->setPanelText(1, QStringLiteral("Geändert"));
    bar->setPanelText(2, QStringLiteral("24.12.2026 23:59:59"));
    // Checked without waiting, so the paint has to happen within setPanelText() itself and not at
    // a later turn of the event loop.
    QVERIFY(recorder.painted.intersects(bar->panelRect(1)));
    QVERIFY(recorder.painted.intersects(bar->panelRect(2)));
    // The two strips, each one pixel thick, start 2 below the panel's top: one runs along the full
    // width, the other down the left side over the remaining height.
    for (int panel : {1, 2}) {
        const QRect r = bar->panelRect(panel);
        // The bevel's top and left edges stay as they were.
        QVERIFY(!recorder.painted.intersects(QRect(r.left(), r.top() + 2, r.width(), 1)));
        QVERIFY(!recorder.painted.intersects(QRect(r.left(), r.top() + 2, 1, r.height() - 2)));
    }
    const QPoint at = bar->mapTo(&form, QPoint());
    // This reads the pixels already on the screen, built up from partial repaints, while grab()
    // below draws the bar anew. A leftover of the old text would differ. Both become RGB32, so
    // only colours are compared.
    const QImage screen =
        form.screen()
            ->grabWindow(form.winId(), at.x(), at.y(), bar->width(), bar->height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    QCOMPARE(screen, bar->grab().toImage().convertToFormat(QImage::Format_RGB32));
}

void TstBars::plainGlyphsDrawAsDrawText_data()
{
    // A point size of 0 keeps the application's font size. The last column is what draw() must
    // return: true where it draws the text, false where it leaves the work to drawText.
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("alignment");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<bool>("plain");
    const QString clock = QStringLiteral("24.12.2026 23:59:59");
    QTest::newRow("clock, centred") << clock << int(Qt::AlignHCenter) << 0 << true;
    QTest::newRow("clock, left") << clock << int(Qt::AlignLeft) << 0 << true;
    QTest::newRow("clock, right") << clock << int(Qt::AlignRight) << 0 << true;
    // Wider than the panel: centred, it starts left of it, cut at both sides.
    QTest::newRow("clock, 13 pt, centred") << clock << int(Qt::AlignHCenter) << 13 << true;
    QTest::newRow("clock, 11 pt, left") << clock << int(Qt::AlignLeft) << 11 << true;
    QTest::newRow("other regional format")
        << QStringLiteral("12/24/26 23:59:59") << int(Qt::AlignHCenter) << 9 << true;
    // Digits with a comma and a minus still count as plain, as do the dots, colons and slashes
    // above. One letter in the text is enough to make it false, and so is an empty text.
    QTest::newRow("digits") << QStringLiteral("0123456789,-") << int(Qt::AlignHCenter) << 0 << true;
    QTest::newRow("letters") << QStringLiteral("Geändert") << int(Qt::AlignHCenter) << 0 << false;
    QTest::newRow("a month's name")
        << QStringLiteral("24 Dez 2026") << int(Qt::AlignLeft) << 0 << false;
    QTest::newRow("empty") << QString() << int(Qt::AlignLeft) << 0 << false;
}

// Drawn from cached glyphs, a plain text looks exactly as drawText draws it;
// any other text is left to drawText.
void TstBars::plainGlyphsDrawAsDrawText()
{
    QFETCH(QString, text);
    QFETCH(int, alignment);
    QFETCH(int, pointSize);
    QFETCH(bool, plain);
    QFont font = QApplication::font();
    if (pointSize > 0)
        font.setPointSize(pointSize);
    // The rectangle leaves a margin in the 100 by 17 image: 3 at the left, 8 at the right, 1 above
    // and 1 below. Text that is too wide and not clipped as drawText clips it would show there.
    const QRect rect(3, 1, 89, 15);
    QImage blank(100, 17, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QImage expected = blank;
    {
        // The inner block ends the painter before the image is copied or compared. Vertical
        // centring is added only here, because draw() gets just the horizontal alignment and has
        // to centre by itself.
        QPainter painter(&expected);
        painter.setFont(font);
        painter.drawText(rect, alignment | Qt::AlignVCenter, text);
    }
    // Declared outside the loop so that its cache survives into the second pass, which has to give
    // the same pixels as the first.
    zw::PlainGlyphs glyphs;
    // The second time from the cache.
    for (int time = 0; time < 2; ++time) {
        // A fresh copy for each pass; drawing over the first result could hide a fault in the
        // second.
        QImage drawn = blank;
        QPainter painter(&drawn);
        painter.setFont(font);
        QCOMPARE(glyphs.draw(painter, rect, Qt::Alignment(alignment), text), plain);
        painter.end();
        // A refused text must leave the image untouched, otherwise a caller that falls back on
        // drawText would draw over remains.
        QCOMPARE(drawn, plain ? expected : blank);
    }
}

// The window answers an edit by enabling Undo and Save and showing the
// marker; the next edit changes none of that, and repaints no bar.
void TstBars::editsRepaintOnlyWhatChangedState()
{
    TTextForm &form = *m_form;
    form.Clock->stop();
    form.Richedit->setFocus();
    QTest::qWait(50);
    // The recorders are held by pointer because a QObject can be neither copied nor moved, which a
    // growing vector would need.
    std::vector<std::pair<QString, std::unique_ptr<PaintRecorder>>> recorders;
    QList<QWidget *> bars = {form.MainMenu, form.ToolBar, form.StatusBar};
    for (QWidget *button : form.ToolBar->findChildren<ToolButton *>())
        bars << button;
    // Clearing destroys the old recorders and with them their filters, so each call starts the
    // measurement from nothing and no widget reports twice.
    const auto record = [&] {
        recorders.clear();
        for (QWidget *bar : bars)
            recorders.emplace_back(bar->objectName(), std::make_unique<PaintRecorder>(bar));
    };
    const auto painted = [&] {
        QStringList names;
        for (const auto &[name, recorder] : recorders) {
            if (!recorder->painted.isEmpty())
                names << name;
        }
        return names;
    };
    // An unknown or unpainted name gives an empty region, from which the subtractions below would
    // also come out empty. The comparison of names before them makes sure that both bars were
    // really painted.
    const auto region = [&](const QString &name) {
        for (const auto &[n, recorder] : recorders) {
            if (n == name)
                return recorder->painted;
        }
        return QRegion();
    };

    record();
    QTest::keyClick(form.Richedit, Qt::Key_A);
    QTRY_COMPARE(form.StatusBar->panelText(1), QStringLiteral("Geändert"));
    // The marker can change before all paints are done, so the loop runs on for a moment to catch
    // a late or needless one.
    QTest::qWait(50);
    QStringList first = painted();
    // The names come in the order of the list of bars; sorted, the comparison depends only on
    // which widgets were painted.
    first.sort();
    // The bar below the buttons only where they are.
    QCOMPARE(first, (QStringList{QStringLiteral("Save"), QStringLiteral("StatusBar"),
                                 QStringLiteral("ToolBar"), QStringLiteral("Undo")}));
    // A recorded region and the buttons' geometry share the bar's coordinates. Taking the two
    // changed buttons away must leave nothing, so the bar was painted only beneath them.
    QVERIFY((region(QStringLiteral("ToolBar")) - form.Save->geometry() - form.Undo->geometry())
                .isEmpty());
    QVERIFY((region(QStringLiteral("StatusBar")) - form.StatusBar->panelRect(1)).isEmpty());

    // The text goes from "a" to "ab" and back to "a", then the caret moves. It stays modified and
    // Undo and Save stay enabled throughout, so no bar has a reason to repaint.
    record();
    QTest::keyClick(form.Richedit, Qt::Key_B);
    QTest::keyClick(form.Richedit, Qt::Key_Backspace);
    QTest::keyClick(form.Richedit, Qt::Key_Left);
    QTest::qWait(50);
    QCOMPARE(form.Richedit->text(), QStringLiteral("a"));
    QCOMPARE(painted(), QStringList());
}

void TstBars::menuHints_data()
{
    // An empty title stands for the context menu, which has no title in the menu bar to click.
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Neu") << QStringLiteral("Datei") << QStringLiteral("Neu")
                         << QStringLiteral("Sichert und löscht den Text");
    QTest::newRow("disabled Speichern") << QStringLiteral("Datei") << QStringLiteral("Speichern")
                                        << QStringLiteral("Speichert die geöffnete Datei");
    QTest::newRow("Weitersuchen") << QStringLiteral("Suchen") << QStringLiteral("Weitersuchen")
                                  << QStringLiteral(
                                         "Sucht nach dem nächsten Vorkommen des gesuchten Texts");
    QTest::newRow("checked Statusleiste")
        << QStringLiteral("Ansicht") << QStringLiteral("Statusleiste")
        << QStringLiteral("Blendet die Statusleiste ein/aus");
    QTest::newRow("context menu") << QString() << QStringLiteral("Allesauswaehlen1")
                                  << QStringLiteral("Markiert den kompletten Text");
}

// The highlighted item's hint stands in the hint panel while its menu is open.
void TstBars::menuHints()
{
    QFETCH(QString, title);
    QFETCH(QString, item);
    QFETCH(QString, hint);
    TTextForm &form = *m_form;
    QMenu *menu = form.PopupMenu;
    if (!title.isEmpty()) {
        auto *titleItem = form.findChild<zw::MenuItem *>(title);
        QVERIFY(titleItem);
        menu = titleItem->menu();
    }
    auto *menuItem = form.findChild<zw::MenuItem *>(item);
    QVERIFY(menuItem);

    // Opened from the menu bar as the user does, or as a context menu.
    if (title.isEmpty()) {
        // popup() returns at once where exec() would block, so the test can go on to move the
        // pointer over the open menu.
        menu->popup(form.Richedit->mapToGlobal(QPoint(30, 30)));
    } else {
        auto *titleItem = form.findChild<zw::MenuItem *>(title);
        QTest::mouseClick(form.MainMenu, Qt::LeftButton, {},
                          form.MainMenu->actionGeometry(titleItem).center());
    }
    QTRY_VERIFY(menu->isVisible());
    // A menu can count as visible before it is on the screen. The pointer is moved only once it is
    // exposed and its items have their final places.
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    QTest::mouseMove(menu, menu->actionGeometry(menuItem).center());
    QTRY_COMPARE(form.StatusBar->panelText(0), hint);
    // Qt's style highlights no disabled item, yet its hint shows.
    if (menuItem->isEnabled())
        QCOMPARE(menu->activeAction(), static_cast<QAction *>(menuItem));

    // Closed by a click elsewhere, the menu leaves no hint behind.
    QTest::mouseClick(windowOf(form.Richedit), Qt::LeftButton, {},
                      inWindow(form.Richedit, QPoint(300, 300)));
    QTRY_VERIFY(!menu->isVisible());
    // Not polled: the hint has to be gone by the time the menu is hidden.
    QCOMPARE(form.StatusBar->panelText(0), QString());
}

void TstBars::menuBarTitleHints_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("hint");
    QTest::newRow("Datei") << QStringLiteral("Datei")
                           << QStringLiteral("Menüpunkte für Dateioperationen");
    QTest::newRow("Ansicht") << QStringLiteral("Ansicht")
                             << QStringLiteral("Optionen zur Programmoberfläche");
    // This title has no hint, so opening its menu has to empty the panel.
    QTest::newRow("&?") << QStringLiteral("Hilfe") << QString();
}

// An open menu's title shows its hint until an item is highlighted.
void TstBars::menuBarTitleHints()
{
    QFETCH(QString, title);
    QFETCH(QString, hint);
    TTextForm &form = *m_form;
    auto *titleItem = form.findChild<zw::MenuItem *>(title);
    QVERIFY(titleItem);
    // A text put there beforehand makes the row without a hint meaningful: an empty panel then
    // shows that the old text was replaced, not that nothing happened.
    zw::ApplicationHint::instance().setHint(QStringLiteral("vorher"));
    QCOMPARE(form.StatusBar->panelText(0), QStringLiteral("vorher"));
    QTest::mouseClick(form.MainMenu, Qt::LeftButton, {},
                      form.MainMenu->actionGeometry(titleItem).center());
    QTRY_VERIFY(titleItem->menu()->isVisible());
    QCOMPARE(form.StatusBar->panelText(0), hint);
    // Escape closes the menu and leaves its title highlighted, hint and all;
    // a second Escape leaves the menu bar, and the hint goes with it.
    QTest::keyClick(titleItem->menu(), Qt::Key_Escape);
    QTRY_VERIFY(!titleItem->menu()->isVisible());
    QCOMPARE(form.StatusBar->panelText(0), hint);
    // After the first Escape the keyboard focus is in the menu bar, which is why the second one is
    // sent there. It hands the focus back to the text area.
    QCOMPARE(QApplication::focusWidget(), form.MainMenu);
    QTest::keyClick(form.MainMenu, Qt::Key_Escape);
    QCOMPARE(QApplication::focusWidget(), form.Richedit);
    QCOMPARE(form.StatusBar->panelText(0), QString());
}

void TstBars::toolButtonHints_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("hint");
    QTest::newRow("New") << QStringLiteral("New") << QStringLiteral("Neue Datei");
    QTest::newRow("disabled Save") << QStringLiteral("Save") << QStringLiteral("Datei speichern");
    QTest::newRow("disabled Paste") << QStringLiteral("Paste") << QStringLiteral("Einfügen");
    // A divider has no hint, so moving onto it from a button has to clear the panel even though
    // the pointer is still inside the bar.
    QTest::newRow("divider") << QStringLiteral("Trenner4") << QString();
}

// The pointer over a button puts its hint into the hint panel; leaving the
// bar clears it.
void TstBars::toolButtonHints()
{
    QFETCH(QString, button);
    QFETCH(QString, hint);
    TTextForm &form = *m_form;
    auto *toolButton = form.ToolBar->findChild<ToolButton *>(button);
    QVERIFY(toolButton);
    // From a button with another hint, so that every row sees a change.
    QTest::mouseMove(form.ReadOnly);
    // The first hint must have arrived before the pointer moves on; otherwise a late change could
    // be taken for the second button's.
    QTRY_COMPARE(form.StatusBar->panelText(0), QStringLiteral("Schreibschutz"));
    QTest::mouseMove(toolButton);
    QTRY_COMPARE(form.StatusBar->panelText(0), hint);
    QTest::mouseMove(form.Richedit);
    QTRY_COMPARE(form.StatusBar->panelText(0), QString());
}

// With the pointer resting on a tool button, a menu opened from the keyboard
// shows its highlighted items' hints; once it closes, the button's is back.
void TstBars::menuHintsOverARestingPointer()
{
    TTextForm &form = *m_form;
    // The pointer itself, so that a real X server sends its crossing events.
    QCursor::setPos(form.ReadOnly->mapToGlobal(form.ReadOnly->rect().center()));
    QTRY_COMPARE(form.StatusBar->panelText(0), QStringLiteral("Schreibschutz"));

    QMenu *menu = form.Datei->menu();
    QTest::keyClick(form.Richedit, Qt::Key_D, Qt::AltModifier);
    QTRY_VERIFY(menu->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(menu));
    // Read anew at every poll, so the comparison follows the highlight while it settles. Without a
    // highlighted item an empty panel is expected.
    const auto shownHint = [&] {
        return menu->activeAction() ? menu->activeAction()->statusTip() : QString();
    };
    // The first item is highlighted, or none is yet: the panel follows either.
    QTRY_COMPARE(form.StatusBar->panelText(0), shownHint());
    // Each Down must land on an item with a hint of its own. The check for a text that is not
    // empty keeps the comparison from passing with both sides blank.
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        QVERIFY(menu->activeAction());
        QTRY_COMPARE(form.StatusBar->panelText(0), shownHint());
        QVERIFY(!form.StatusBar->panelText(0).isEmpty());
    }

    // Escape closes the menu, its title stays highlighted with its hint; a
    // second Escape leaves the menu bar.
    QTest::keyClick(menu, Qt::Key_Escape);
    QTRY_VERIFY(!menu->isVisible());
    QTRY_COMPARE(form.StatusBar->panelText(0), form.Datei->hint());
    QTest::keyClick(form.MainMenu, Qt::Key_Escape);
    // The pointer has not moved since the start, so no new enter event is to be expected; the
    // button's hint has to come back when the menu bar lets go.
    QTRY_COMPARE(form.StatusBar->panelText(0), QStringLiteral("Schreibschutz"));
}

void TstBars::clock()
{
    // With a null locale the call only asks for the current one. The result may be overwritten by
    // the next setlocale(), so it is copied before the locale changes.
    const char *previous = std::setlocale(LC_TIME, nullptr);
    const QByteArray saved = previous ? QByteArray(previous) : QByteArray("C");
    // A failed call returns null and leaves the locale as it was, so skipping before the guard
    // exists leaves nothing to undo.
    if (!std::setlocale(LC_TIME, "de_DE.UTF-8"))
        QSKIP("The locale de_DE.UTF-8 is not installed (scripts/setup-deps.sh generates it).");
    // QVERIFY returns from the function when it fails, so the guard puts the locale back on every
    // way out and later tests do not inherit the German one.
    const auto restore = qScopeGuard([&saved] { std::setlocale(LC_TIME, saved.constData()); });
    const auto now = [] {
        const std::time_t t = std::time(nullptr);
        std::tm local{};
        localtime_r(&t, &local);
        char buffer[64];
        // The expected text comes from the C library's own date and time formats in the current
        // locale. A text too long for the buffer would give length 0, hence an empty string.
        return QString::fromLocal8Bit(
            buffer, qsizetype(std::strftime(buffer, sizeof buffer, "%x %X", &local)));
    };

    // The clock wakes once a second, just after the second begins: a
    // precise timer armed anew at every tick.
    const auto wakesAtTheNextSecond = [](const QTimer *clock) {
        // With 400 ms of a second gone and 602 ms remaining, the timer wakes at 1002, so wake %
        // 1000 is 2 and within the 10 allowed. The limit of 1002 ms leaves at most one second plus
        // 2 ms to wait.
        const qint64 wake = QDateTime::currentMSecsSinceEpoch() + clock->remainingTime();
        return clock->isActive() && clock->isSingleShot() &&
               clock->timerType() == Qt::PreciseTimer && clock->remainingTime() <= 1002 &&
               wake % 1000 <= 10;
    };
    // A form of its own beside m_form, built after the locale is set, so the timer's first arming
    // and the start-up text are looked at right after construction.
    TTextForm form;
    QVERIFY(wakesAtTheNextSecond(form.Clock));
    // Written once at start-up, before the first tick.
    QVERIFY(form.StatusBar->panelText(2) != QStringLiteral("DD.MM.JJJJ HH:MM:SS"));

    // Then by the timer.
    form.StatusBar->setPanelText(2, QString());
    // The panel was emptied first, so any text in it comes from a tick. The time is taken on both
    // sides of the wait, because the second may change between the tick and the reading; either
    // value is accepted.
    const QString before = now();
    // The next tick is at most about a second away, so 1500 ms leaves half a second of slack.
    QTRY_VERIFY_WITH_TIMEOUT(!form.StatusBar->panelText(2).isEmpty(), 1500);
    const QString after = now();
    const QString shown = form.StatusBar->panelText(2);
    static const QRegularExpression format(
        QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d:\\d\\d$"));
    QVERIFY2(format.match(shown).hasMatch(), qPrintable(shown));
    QVERIFY2(shown == before || shown == after, qPrintable(shown + " / " + before + " / " + after));
    // A single-shot timer stops when it fires, so this passes only if the tick has armed it again
    // for the next second.
    QVERIFY(wakesAtTheNextSecond(form.Clock));
}

// While the caret blinks, every other blink is painted in the clock's tick
// instead of waking the window on its own.
void TstBars::caretBlinksWithTheClock()
{
    const int flash = QApplication::cursorFlashTime();
    // The flash time covers one full cycle, on and off, so the caret changes every 500 ms. That is
    // two changes for each clock tick, of which one can fall together with it. The guard restores
    // the setting, which applies to the whole application.
    QApplication::setCursorFlashTime(1000);
    const auto restore = qScopeGuard([flash] { QApplication::setCursorFlashTime(flash); });
    TTextForm &form = *m_form;
    form.Richedit->setFocus();
    QTRY_VERIFY(form.Richedit->hasFocus());
    QTest::keyClick(form.Richedit, Qt::Key_Shift);

    // The caret is drawn on the text area's viewport, so paints are recorded there and not on the
    // text area itself.
    PaintRecorder caret(form.Richedit->viewport());
    PaintRecorder clock(form.StatusBar);
    // In 4300 ms a change every 500 ms gives about eight caret paints and the clock ticks about
    // four times. The checks below ask for six and two, which leaves room for a slow start or a
    // late tick.
    QTest::qWait(4300);
    // In one tick both are painted in one pass, within a few milliseconds
    // even on a busy machine; a blink of its own comes half a beat away.
    int withTheClock = 0;
    for (const auto blink : caret.times) {
        // The difference is taken without its sign, as either widget may be painted first within
        // the shared pass.
        withTheClock += std::any_of(clock.times.begin(), clock.times.end(), [blink](auto tick) {
            return std::chrono::abs(tick - blink) < std::chrono::milliseconds(3);
        });
    }
    QVERIFY2(caret.times.size() >= 6, qPrintable(QString::number(caret.times.size())));
    QVERIFY2(withTheClock >= 2, qPrintable(QStringLiteral("%1 of %2 blinks with the clock")
                                               .arg(withTheClock)
                                               .arg(caret.times.size())));
}

void TstBars::contextMenuOpensOnRelease_data()
{
    // The names are object names looked up in the form, so a row for another control needs nothing
    // but its name, unless its centre is not the right place to click.
    QTest::addColumn<QString>("control");
    QTest::newRow("text area") << QStringLiteral("Richedit");
    QTest::newRow("status bar") << QStringLiteral("StatusBar");
    QTest::newRow("tool button") << QStringLiteral("New");
    QTest::newRow("disabled tool button") << QStringLiteral("Save");
    QTest::newRow("free area of the toolbar") << QStringLiteral("ToolBar");
}

// The press alone opens nothing; the release opens the window's one context
// menu, once, wherever the pointer is.
void TstBars::contextMenuOpensOnRelease()
{
    QFETCH(QString, control);
    QWidget *widget = m_form->findChild<QWidget *>(control);
    QVERIFY(widget);
    QPoint pos = widget->rect().center();
    // The toolbar's centre could lie on one of its buttons, so its free right end is used instead.
    if (control == QLatin1String("ToolBar"))
        pos = QPoint(widget->width() - 20, widget->height() / 2);
    // A scroll area receives its mouse events through its viewport, so the point is mapped from
    // there.
    if (control == QLatin1String("Richedit"))
        widget = m_form->Richedit->viewport();
    PopupCloser popups;
    QWindow *window = windowOf(widget);
    QTest::mousePress(window, Qt::RightButton, {}, inWindow(widget, pos));
    // Fifty milliseconds give the closer several ticks, enough to notice a menu that opened on the
    // press already.
    QTest::qWait(50);
    QCOMPARE(popups.seen, QStringList());
    QTest::mouseRelease(window, Qt::RightButton, {}, inWindow(widget, pos));
    QTRY_COMPARE(popups.seen, QStringList{QStringLiteral("PopupMenu")});
    // The comparison above is satisfied by the first menu; after the extra wait, a second one
    // would have made the list longer.
    QTest::qWait(50);
    QCOMPARE(popups.seen, QStringList{QStringLiteral("PopupMenu")});
}

void TstBars::shiftF10OpensTheContextMenu_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QStringList>("menus");
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const QStringList popup{QStringLiteral("PopupMenu")};
    QTest::newRow("text area") << QStringLiteral("Richedit") << shift << popup;
    // A control with a context menu of its own opens that one.
    QTest::newRow("find dialog's field")
        << QStringLiteral("FindDialog") << shift << QStringList{QStringLiteral("qt_edit_menu")};
    QTest::newRow("F10 alone") << QStringLiteral("Richedit") << Qt::KeyboardModifiers()
                               << QStringList();
    QTest::newRow("Ctrl+Shift+F10")
        << QStringLiteral("Richedit") << (shift | Qt::ControlModifier) << QStringList();
}

// Shift+F10 opens the context menu of the focused control, at the caret, as
// the Menu key does.
void TstBars::shiftF10OpensTheContextMenu()
{
    QFETCH(QString, focus);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QStringList, menus);
    QWidget *target = m_form->Richedit;
    if (focus == QLatin1String("FindDialog")) {
        m_form->SearchClick();
        QDialog *dialog = m_form->FindDialog->dialog();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Keyboard focus needs an active window, and being exposed does not make the dialog one.
        // Its focus widget is then taken as the target and must be the text field.
        dialog->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        target = dialog->focusWidget();
        QVERIFY(qobject_cast<QLineEdit *>(target));
    }
    QTRY_COMPARE(QApplication::focusWidget(), target);
    // Kept to show at the end that the key press did not reach the document as an edit, with or
    // without a menu.
    const QString before = m_form->Richedit->text();

    PopupCloser popups;
    // The key goes to the window that holds the target, not to the widget, so Qt itself has to
    // route it to the focused control.
    QTest::keyClick(target->window()->windowHandle(), Qt::Key_F10, modifiers);
    // Where no menu is expected the list is empty from the start and the polling comparison would
    // pass at once, so a wrongly opened menu is given time to appear first.
    if (menus.isEmpty())
        QTest::qWait(50);
    QTRY_COMPARE(popups.seen, menus);
    QCOMPARE(m_form->Richedit->text(), before);
}

// The macro supplies main() with a QApplication and runs the private slots. The moc output is
// included after it because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_MAIN(TstBars)
#include "tst_bars.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The settings through the real main window: the first start's defaults,
// what a start applies and where it stops, what a store writes and when.
#include "TestSupport.h"
#include "desktop/Application.h"
#include "dialogs/FileDialog.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"
#include "widgets/ImageList.h"
#include "widgets/MenuItem.h"
#include "widgets/StatusBar.h"
#include "widgets/ToolBar.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStyle>
#include <QThread>

namespace {

using testing::readBytes;
using testing::writeBytes;

const QByteArray Header = "Windows Registry Editor Version 5.00\n\n";
const QByteArray KeyLine = "[HKEY_LOCAL_MACHINE\\Software\\Zeilwerk]\n";

// The values as a first start writes them, in its order, InitialDir aside.
const QList<QPair<QByteArray, QByteArray>> Defaults = {
    {"Bold", "dword:00000000"},      {"Font", "\"MS Sans Serif\""},
    {"FontColor", "dword:80000008"}, {"FontSize", "dword:00000008"},
    {"InitialDir", "\"/start\""},    {"Italic", "dword:00000000"},
    {"StatusBar", "dword:00000001"}, {"StrikeOut", "dword:00000000"},
    {"ToolBar", "dword:00000001"},   {"Underline", "dword:00000000"},
    {"WordWrap", "dword:00000000"},  {"ReadOnly", "dword:00000000"},
};

// The settings key with changes: "Name=data" replaces a value, "Name=" drops it.
QByteArray settingsWith(const QStringList &changes)
{
    QByteArray text = Header + KeyLine;
    for (auto [name, data] : Defaults) {
        bool dropped = false;
        for (const QString &change : changes) {
            if (change.section(u'=', 0, 0).toUtf8() != name)
                continue;
            data = change.section(u'=', 1).toUtf8();
            dropped = data.isEmpty();
        }
        if (!dropped)
            text += '"' + name + "\"=" + data + '\n';
    }
    return text;
}

// One option as its three places show it: "1", "0", or "?" when they disagree.
QString shown(bool a, bool b, bool c)
{
    return a == b && b == c ? QString::number(a) : QStringLiteral("?");
}

// What the settings decide of a window, in one line to compare.
QString state(const TTextForm &f)
{
    const QFont font = f.Richedit->textFont();
    return QStringList{
        "dir=" + f.OpenDialog->initialDir(),
        "wrap=" + shown(f.Richedit->wordWrap(), f.WordWrap->isDown(),
                        f.Zeilenumbruch->isChecked() && f.Zeilenumbruch1->isChecked()),
        "bold=" + shown(font.bold(), f.Bold->isDown(), f.Fett->isChecked()),
        "italic=" + shown(font.italic(), f.Italic->isDown(), f.Kursiv->isChecked()),
        "under=" + shown(font.underline(), f.Underline->isDown(), f.Unterstrichen->isChecked()),
        "strike=" + shown(font.strikeOut(), f.StrikeOut->isDown(), f.Durchgestrichen->isChecked()),
        QStringLiteral("color=%1").arg(f.Richedit->textColorValue(), 8, 16, QLatin1Char('0')),
        font.pointSize() > 0 ? QStringLiteral("size=%1").arg(font.pointSize())
                             : QStringLiteral("size=%1px").arg(font.pixelSize()),
        "face=" + font.family(),
        "tool=" +
            shown(!f.ToolBar->isHidden(), f.Symbolleiste->isChecked(), f.Symbolleiste->isChecked()),
        "status=" + shown(!f.StatusBar->isHidden(), f.Statusleiste->isChecked(),
                          f.Statusleiste->isChecked()),
        "ro=" + shown(f.Richedit->isReadOnly(), f.ReadOnly->isDown(),
                      f.Schreibschutz->isChecked() && f.Schreibschutz1->isChecked()),
    }
        .join(u' ');
}

QString programFolder()
{
    return QCoreApplication::applicationDirPath();
}

// The window as its design leaves it, with the open dialog starting in `dir`.
QString design(const QString &dir)
{
    return "dir=" + dir +
           " wrap=0 bold=0 italic=0 under=0 strike=0 color=80000008 size=11px "
           "face=MS Sans Serif tool=1 status=1 ro=0";
}

} // namespace

class TstPrefs : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();

    void firstStartWritesTheDefaultsInOrderAndAppliesThem();
    void firstStartIsReadableOnTheTheme_data();
    void firstStartIsReadableOnTheTheme();
    void startApplies_data();
    void startApplies();
    void storeWritesFromTheButtonsAndTheWindow();
    void storeThenCloseWritesTheSameValuesTwice();
    void failedStore_data();
    void failedStore();
    void firstStartsAtOnceFindTheWholeKey();

private:
    QString m_hive;
};

void TstPrefs::initTestCase()
{
    zw::setUpApplication(*qApp);
    m_hive = testing::privateRegistry.path();
    QCOMPARE(qEnvironmentVariable("ZEILENWERK_REGISTRY"), m_hive);
}

void TstPrefs::init()
{
    testing::privateRegistry.reset();
}

void TstPrefs::firstStartWritesTheDefaultsInOrderAndAppliesThem()
{
    testing::ModalScript script;
    TTextForm form;
    QCOMPARE(script.seen.size(), 0);
    QByteArray expected = Header + KeyLine;
    for (const auto &[name, data] : Defaults)
        expected += '"' + name +
                    "\"=" + (name == "InitialDir" ? '"' + programFolder().toUtf8() + "/\"" : data) +
                    '\n';
    QCOMPARE(readBytes(m_hive), expected);
    QCOMPARE(state(form),
             design(programFolder()).replace(QStringLiteral("11px"), QStringLiteral("8")));
}

void TstPrefs::firstStartIsReadableOnTheTheme_data()
{
    QTest::addColumn<QPalette>("palette"); // none: the desktop's own
    QTest::addColumn<bool>("afterStart");  // the theme changes while the window is open
    QTest::newRow("light") << QApplication::style()->standardPalette() << false;
    QTest::newRow("dark") << testing::darkPalette() << false;
    QTest::newRow("turned dark while running") << testing::darkPalette() << true;
    // Under X11 with a GTK theme (tst_prefs_gtk_dark).
    if (!qEnvironmentVariableIsEmpty("GTK_THEME"))
        QTest::newRow("the desktop's GTK theme") << QPalette() << false;
}

// The text's colour and the glyphs' ink follow the theme: the text stands
// out from its background as WCAG asks of body text (4.5 : 1), and most of
// each glyph's outline from the button face as it asks of icons (3 : 1).
void TstPrefs::firstStartIsReadableOnTheTheme()
{
    QFETCH(QPalette, palette);
    QFETCH(bool, afterStart);
    const QPalette before = QApplication::palette();
    const auto restore = qScopeGuard([&] { QApplication::setPalette(before); });
    if (palette == QPalette()) {
        palette = before;
        // GTK's own dark variant, not a light theme that would pass anyway.
        if (qEnvironmentVariable("GTK_THEME").endsWith(QLatin1String(":dark")))
            QVERIFY(palette.color(QPalette::Base).lightness() < 100);
    } else if (!afterStart) {
        QApplication::setPalette(palette);
    }
    std::unique_ptr<TTextForm> form;
    QVERIFY(testing::openForm(form, testing::Shown::Exposed));
    if (afterStart)
        QApplication::setPalette(palette);
    zw::TextArea *area = form->Richedit;
    QCOMPARE(area->textColorValue(), zw::clWindowText);
    // The theme reaches the widgets through posted events.
    QTRY_COMPARE(area->backgroundColor(), palette.color(QPalette::Base));
    QTRY_COMPARE(form->ToolBar->palette().color(QPalette::ButtonText),
                 palette.color(QPalette::ButtonText));
    QVERIFY(testing::contrast(area->textColor(), area->backgroundColor()) >= 4.5);
    // And as drawn: the strongest pixel of the strokes against the empty area.
    area->setText(QStringLiteral("Il1 Hälfte WWW"));
    const QImage text = area->viewport()->grab().toImage();
    const QColor empty = text.pixelColor(text.width() - 2, text.height() - 2);
    double strongest = 1;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            strongest = std::max(strongest, testing::contrast(text.pixelColor(x, y), empty));
    QVERIFY2(strongest >= 4.5, qPrintable(QString::number(strongest)));

    // A glyph's outline: where its mask, drawn in any ink, meets the transparent.
    // The glyphs as a usable button shows them: a disabled one is meant to fade.
    const zw::ImageList *images = form->ToolbarImages;
    for (zw::ToolButton *button : form->ToolBar->buttons())
        button->setEnabled(true);
    const QImage bar = form->ToolBar->grab().toImage();
    for (const zw::ToolButton *button : form->ToolBar->buttons()) {
        if (button->imageIndex() < 0)
            continue;
        const QImage mask = images->icon(button->imageIndex(), Qt::black)
                                .pixmap(images->size())
                                .toImage()
                                .convertToFormat(QImage::Format_ARGB32);
        // Where the button draws it.
        const QRect glyph(button->geometry().topLeft() +
                              QPoint((button->width() - images->size().width()) / 2,
                                     (button->height() - images->size().height()) / 2),
                          images->size());
        QVERIFY(bar.rect().contains(glyph));
        const QColor face = bar.pixelColor(button->geometry().topLeft() + QPoint(1, 1));
        const auto inside = [&mask](int x, int y) {
            return mask.rect().contains(x, y) && qAlpha(mask.pixel(x, y)) >= 128;
        };
        int outline = 0, standingOut = 0;
        for (int y = 0; y < mask.height(); ++y) {
            for (int x = 0; x < mask.width(); ++x) {
                if (!inside(x, y) ||
                    (inside(x - 1, y) && inside(x + 1, y) && inside(x, y - 1) && inside(x, y + 1)))
                    continue;
                ++outline;
                standingOut +=
                    testing::contrast(bar.pixelColor(glyph.topLeft() + QPoint(x, y)), face) >= 3;
            }
        }
        QVERIFY2(outline > 0 && standingOut * 2 > outline,
                 qPrintable(QStringLiteral("%1: %2 of %3 outline pixels stand out")
                                .arg(button->objectName())
                                .arg(standingOut)
                                .arg(outline)));
    }
}

void TstPrefs::startApplies_data()
{
    QTest::addColumn<QByteArray>("hive");
    QTest::addColumn<QString>("error"); // the error box's text, "" for none
    QTest::addColumn<QString>("state");
    const QString defaults = "dir=/start wrap=0 bold=0 italic=0 under=0 strike=0 color=80000008 "
                             "size=8 face=MS Sans Serif tool=1 status=1 ro=0";
    auto with = [&](const QStringList &changes) {
        QString s = defaults;
        for (const QString &change : changes) {
            const QString name = change.section(u'=', 0, 0);
            s.replace(QRegularExpression("\\b" + name + "=[^ ]*( Sans Serif)?"), change);
        }
        return s;
    };

    QTest::newRow("all twelve") << settingsWith({}) << "" << defaults;
    QTest::newRow("2 is off for the toggles, shown for the bars")
        << settingsWith({"WordWrap=dword:2", "Bold=dword:2", "Italic=dword:2", "Underline=dword:2",
                         "StrikeOut=dword:2", "ReadOnly=dword:2", "ToolBar=dword:2",
                         "StatusBar=dword:2"})
        << "" << defaults;
    QTest::newRow("1 turns every toggle on, 0 hides the bars")
        << settingsWith({"WordWrap=dword:1", "Bold=dword:1", "Italic=dword:1", "Underline=dword:1",
                         "StrikeOut=dword:1", "ReadOnly=dword:1", "ToolBar=dword:0",
                         "StatusBar=dword:0"})
        << ""
        << with({"wrap=1", "bold=1", "italic=1", "under=1", "strike=1", "ro=1", "tool=0",
                 "status=0"});
    QTest::newRow("colour, size and face")
        << settingsWith({"FontColor=dword:000000ff", "FontSize=dword:14", "Font=\"Courier\""}) << ""
        << with({"color=000000ff", "size=20", "face=Courier"});
    // Black as the user picked it is not the window-text colour of a theme.
    QTest::newRow("black stays black")
        << settingsWith({"FontColor=dword:00000000"}) << "" << with({"color=00000000"});
    QTest::newRow("a face longer than 31 characters is cut")
        << settingsWith({"Font=\"Abcdefghijklmnopqrstuvwxyz 0123456789\""}) << ""
        << with({"face=Abcdefghijklmnopqrstuvwxyz 0123"});
    QTest::newRow("empty Font and InitialDir")
        << settingsWith({"Font=\"\"", "InitialDir=\"\""}) << "" << with({"dir="});
    QTest::newRow("missing Font and InitialDir")
        << settingsWith({"Font=", "InitialDir="}) << "" << with({"dir="});
    QTest::newRow("InitialDir as expand_sz")
        << settingsWith({"InitialDir=hex(2):2f,00,6f,00,70,00,74,00,00,00"}) << ""
        << with({"dir=/opt"});

    QTest::newRow("missing WordWrap stops after InitialDir")
        << settingsWith({"WordWrap=", "Bold=dword:1"}) << "Konnte Daten für 'WordWrap' nicht holen."
        << design("/start");
    QTest::newRow("missing FontSize stops after the styles and the colour")
        << settingsWith({"FontSize=", "Bold=dword:1", "StrikeOut=dword:1",
                         "FontColor=dword:00ff0000", "Font=\"Courier\""})
        << "Konnte Daten für 'FontSize' nicht holen."
        << QString(design("/start"))
               .replace("bold=0", "bold=1")
               .replace("strike=0", "strike=1")
               .replace("color=80000008", "color=00ff0000");
    QTest::newRow("missing ReadOnly stops after the bars")
        << settingsWith({"ReadOnly=", "ToolBar=dword:0", "WordWrap=dword:1"})
        << "Konnte Daten für 'ReadOnly' nicht holen." << with({"wrap=1", "tool=0"});
    QTest::newRow("WordWrap as a string")
        << settingsWith({"WordWrap=\"1\""}) << "Ungültiger Datentyp für 'WordWrap'"
        << design("/start");
    QTest::newRow("FontSize as a dword of 8 bytes")
        << settingsWith({"FontSize=hex(4):08,00,00,00,00,00,00,00"})
        << "Konnte Daten für 'FontSize' nicht holen." << design("/start");
    QTest::newRow("Font as binary")
        << settingsWith({"Font=hex:41,00"}) << "Ungültiger Datentyp für 'Font'"
        << QString(design("/start")).replace("11px", "8");
    QTest::newRow("a hive that does not parse")
        << settingsWith({"Bold=dword:000000000"}) << "Konnte Daten für 'Bold' nicht setzen."
        << design(programFolder());
}

void TstPrefs::startApplies()
{
    QFETCH(QByteArray, hive);
    QFETCH(QString, error);
    QFETCH(QString, state);
    writeBytes(m_hive, hive);
    testing::ModalScript script;
    TTextForm form;
    QCOMPARE(script.seen.size(), error.isEmpty() ? 0 : 1);
    if (!error.isEmpty()) {
        QCOMPARE(script.seen[0].name, QStringLiteral("ErrorBox"));
        QCOMPARE(script.seen[0].text, error);
    }
    QCOMPARE(::state(form), state);
    // An existing key is never touched at start, and a broken file never written.
    QCOMPARE(readBytes(m_hive), hive);
}

void TstPrefs::storeWritesFromTheButtonsAndTheWindow()
{
    {
        TTextForm first;
    }
    testing::ModalScript script;
    TTextForm form;
    // The styles come from the buttons alone, not from the font or the menu.
    form.Bold->setDown(true);
    form.Kursiv->setChecked(true);
    QFont font = form.Richedit->textFont();
    font.setUnderline(true);
    font.setPointSize(13);
    font.setFamily(QStringLiteral("Courier"));
    form.Richedit->setTextFont(font);
    form.Richedit->setTextColorValue(0x00123456);
    form.ZeilenumbruchClick();
    form.SchreibschutzClick();
    form.StatusleisteClick();
    form.OpenDialog->setInitialDir(QStringLiteral("/home/ich/Texte/"));
    form.SavePrefs->click();
    QCOMPARE(script.seen.size(), 0);
    QCOMPARE(readBytes(m_hive), settingsWith({
                                    "Bold=dword:00000001",
                                    "Font=\"Courier\"",
                                    "FontColor=dword:00123456",
                                    "FontSize=dword:0000000d",
                                    "InitialDir=\"/home/ich/Texte\"",
                                    "StatusBar=dword:00000000",
                                    "WordWrap=dword:00000001",
                                    "ReadOnly=dword:00000001",
                                }));
}

void TstPrefs::storeThenCloseWritesTheSameValuesTwice()
{
    testing::ModalScript script;
    TTextForm form;
    form.show();
    form.FettClick();
    form.SavePrefs->click();
    const QByteArray stored = readBytes(m_hive);
    QVERIFY(stored.contains("\"Bold\"=dword:00000001"));
    // After the first store the folder no longer ends in "/".
    QVERIFY(stored.contains("\"InitialDir\"=\"" + programFolder().toUtf8() + "\"\n"));
    // Closing writes all twelve again: a value changed in the file since comes back.
    writeBytes(m_hive,
               QByteArray(stored).replace("\"Bold\"=dword:00000001", "\"Bold\"=dword:00000000"));
    QVERIFY(form.close());
    QCOMPARE(readBytes(m_hive), stored);
    QCOMPARE(script.seen.size(), 0);
}

void TstPrefs::failedStore_data()
{
    QTest::addColumn<bool>("onClose");
    QTest::newRow("Einstellungen sichern") << false;
    QTest::newRow("close") << true;
}

void TstPrefs::failedStore()
{
    QFETCH(bool, onClose);
    testing::ModalScript script;
    TTextForm form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QByteArray broken = Header + KeyLine + "\"Bold\"=hex:0\n";
    writeBytes(m_hive, broken);
    if (onClose)
        form.close();
    else
        form.SavePrefs->click();
    QCOMPARE(script.names(), QStringList{"ErrorBox"});
    QCOMPARE(script.seen[0].text, QStringLiteral("Konnte Daten für 'InitialDir' nicht setzen."));
    // The close question already decided the document's fate: the window still closes.
    QCOMPARE(form.isVisible(), !onClose);
    QCOMPARE(readBytes(m_hive), broken);
}

void TstPrefs::firstStartsAtOnceFindTheWholeKey()
{
    // Copies started together with no settings file yet: whichever creates
    // the key, every copy reads all twelve values and opens its file.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("brief.txt"));
    writeBytes(file, "Hallo\n");
    constexpr int Rounds = 10;
    constexpr int Copies = 3;
    for (int round = 0; round < Rounds; ++round) {
        testing::privateRegistry.reset();
        std::vector<std::unique_ptr<QProcess>> copies;
        for (int i = 0; i < Copies; ++i) {
            auto &copy = copies.emplace_back(std::make_unique<QProcess>());
            copy->start(QStringLiteral(ZW_REGISTRY_HELPER), {"start", file});
        }
        // Each copy has its application up; the line lets them begin, a few
        // milliseconds apart that change by round, as copies started by hand do.
        for (auto &copy : copies) {
            QVERIFY(copy->waitForReadyRead(30000));
            QCOMPARE(copy->readLine(), QByteArray("ready\n"));
        }
        for (auto &copy : copies) {
            copy->write("\n");
            QVERIFY(copy->waitForBytesWritten(30000));
            QThread::msleep(round);
        }
        for (auto &copy : copies) {
            QVERIFY(copy->waitForFinished(30000));
            QCOMPARE(copy->exitCode(), 0);
            QCOMPARE(QString::fromUtf8(copy->readAllStandardOutput()),
                     QStringLiteral("Zeilenwerk - brief.txt\n"));
        }
        QCOMPARE(readBytes(m_hive).count("=dword:"), 10);
    }
}

QTEST_MAIN(TstPrefs)
#include "tst_prefs.moc"

// SPDX-License-Identifier: GPL-3.0-or-later
// The editor's window in a process of its own, for the tests that kill it:
// it starts with its arguments as the editor does, types what ZW_TYPE says
// at the end of the text ("\n" presses Return, "\b" Backspace), prints
// "getippt" and waits to be killed.
//
// With ZW_ANSWER set ("Ja" or "Nein"), it first waits for the question of
// its start-up and presses that button.
#include "desktop/Application.h"
#include "editor/TextForm.h"
#include "textarea/TextArea.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

void type(zw::TextArea *area, const QString &text)
{
    area->setSelection(area->length(), 0);
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            QTest::keyClick(area, Qt::Key_Return);
        else if (c == QLatin1Char('\b'))
            QTest::keyClick(area, Qt::Key_Backspace);
        else
            QTest::sendKeyEvent(QTest::Click, area, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

// Presses `button` in the message box that is up, if one is.
bool press(const QString &button)
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    auto *pressed = box ? box->findChild<QPushButton *>(button) : nullptr;
    if (pressed)
        pressed->click();
    return pressed != nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    zw::setUpApplication(app);
    TTextForm form(QCoreApplication::arguments().mid(1));
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    // Types once the start-up is over: the question answered and its
    // handler returned to the main loop.
    const QString answer = qEnvironmentVariable("ZW_ANSWER");
    bool answered = answer.isEmpty();
    const QDeadlineTimer deadline(30000);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &form, [&] {
        if (!answered) {
            answered = press(answer);
            if (!answered && deadline.hasExpired()) {
                std::fprintf(stderr, "no question to answer\n");
                QCoreApplication::exit(3);
            }
            return;
        }
        if (QThread::currentThread()->loopLevel() > 1 || QApplication::activeModalWidget())
            return;
        poll.stop();
        type(form.Richedit, qEnvironmentVariable("ZW_TYPE"));
        std::printf("getippt\n");
        std::fflush(stdout);
    });
    poll.start(10);
    return app.exec();
}

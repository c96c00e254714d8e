#pragma once

// Helpers shared by the widget tests: answering modal dialogs as a user
// would, without fixed delays.

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

namespace testing {

// Calls `answer` with the next modal widget once it is up (polling, as
// Qt's own tests do), then returns; `answer` must close it. Returns a flag
// that becomes true once the dialog was seen.
inline std::shared_ptr<bool> whenModal(std::function<void(QWidget *)> answer, int timeoutMs = 10000)
{
    auto seen = std::make_shared<bool>(false);
    auto *timer = new QTimer(qApp);
    auto started = std::make_shared<qint64>(QDateTime::currentMSecsSinceEpoch());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            timer->stop();
            timer->deleteLater();
            *seen = true;
            answer(modal);
            return;
        }
        if (QDateTime::currentMSecsSinceEpoch() - *started > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return seen;
}

} // namespace testing

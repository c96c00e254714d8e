#pragma once

#include <QObject>
#include <QString>

class QMenu;
class QMenuBar;

namespace zw {

// The application's current hint: the highlighted menu item's while a menu
// is open, else that of the control under the pointer. Changes are reported
// only when the text changes.
class ApplicationHint : public QObject
{
    Q_OBJECT
public:
    static ApplicationHint &instance();

    QString hint() const { return m_hint; }
    void setHint(const QString &hint);

    // Feeds the hint from the highlighted items of a menu and clears it when
    // the menu closes.
    void watchMenu(QMenu *menu);
    void watchMenuBar(QMenuBar *bar);

signals:
    void hintChanged(const QString &hint);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ApplicationHint() = default;
    QString m_hint;
};

} // namespace zw

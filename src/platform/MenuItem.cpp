#include "MenuItem.h"

#include "ErrorBox.h"


namespace zw {

MenuItem::MenuItem(const QString &name, const QString &caption, QObject *parent)
    : QAction(parent), m_caption(caption)
{
    setObjectName(name);
    setSeparator(caption == QLatin1String("-"));
    updateText();
    connect(this, &QAction::triggered, this, [this] {
        // QAction has already flipped its own check state; ours stays.
        setChecked(m_checked);
        click();
    });
}

void MenuItem::setShortCut(ShortCut code)
{
    m_shortCut = code;
    updateText();
}

void MenuItem::setChecked(bool checked)
{
    m_checked = checked;
    setCheckable(checked);
    QAction::setChecked(checked);
}

void MenuItem::click()
{
    guarded(onClick);
}

void MenuItem::updateText()
{
    // A separator with a text would be drawn as a section heading.
    if (isSeparator())
        setText(QString());
    // QMenu draws whatever follows a tab in the shortcut column.
    else if (m_shortCut != 0)
        setText(m_caption + QLatin1Char('\t') + KeyCode::text(m_shortCut));
    else
        setText(m_caption);
}

} // namespace zw

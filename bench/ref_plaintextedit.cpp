// SPDX-License-Identifier: GPL-3.0-or-later
// The reference bench_keys_x11 measures the editor against: a bare
// QPlainTextEdit window with the editor's default look (no wrap, the same
// font request), and nothing of its own besides one key to reach a mark.
//
//   ref_plaintextedit [--mark TEXT] [FILE]
//
// F3 puts the caret on the first occurrence of TEXT, so the benchmark can
// reach the middle of a large file without thousands of keys.

#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextCursor>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QString fileName;
    QString mark;
    const QStringList args = QCoreApplication::arguments().mid(1);
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--mark") && i + 1 < args.size())
            mark = args[++i];
        else
            fileName = args[i];
    }

    QPlainTextEdit edit;
    edit.setWindowTitle(QStringLiteral("ref_plaintextedit"));
    edit.setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSize(8);
    edit.setFont(font);
    if (!fileName.isEmpty()) {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "ref_plaintextedit: cannot read %s\n", qPrintable(fileName));
            return 1;
        }
        edit.setPlainText(QString::fromUtf8(file.readAll()));
    }
    auto *toMark = new QShortcut(QKeySequence(Qt::Key_F3), &edit);
    QObject::connect(toMark, &QShortcut::activated, &edit, [&edit, &mark] {
        edit.moveCursor(QTextCursor::Start);
        edit.find(mark);
    });
    edit.resize(675, 467);
    edit.show();
    return app.exec();
}

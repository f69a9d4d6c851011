// The anchor of the window's start-up: a plain Qt window with a list of one item, from the
// process's start to its first paint. No code of ours is linked.

#include <QApplication>
#include <QListWidget>
#include <QVBoxLayout>
#include <QWidget>

#include "first_paint.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    auto* list = new QListWidget(&window);
    list->addItem(QStringLiteral(".."));
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(list);
    window.resize(570, 340);
    tarvelo::bench::QuitAfterFirstPaint quit;
    window.installEventFilter(&quit);
    window.show();
    return application.exec();
}

// The window's start-up as the program makes it, from the process's start to its first paint:
// the form in the folder given as the argument (the current folder without one).

#include <QApplication>

#include "first_paint.h"
#include "main/main_window.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    FormEnvironment environment;
    environment.startFolder = argc > 1 ? argv[1] : ".";
    MainWindow form(std::move(environment));
    tarvelo::bench::QuitAfterFirstPaint quit;
    form.installEventFilter(&quit);
    form.show();
    return application.exec();
}

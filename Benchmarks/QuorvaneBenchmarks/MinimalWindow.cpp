// The peer of the launch benchmark: the least a Qt Widgets program does to show one window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QLabel window(QStringLiteral("minimal"));
    window.resize(820, 620);
    window.show();
    return QApplication::exec();
}

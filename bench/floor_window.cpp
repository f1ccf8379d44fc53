// The floor of the window itself: a bare Qt Widgets window of the program's
// size, with a table and a clock redrawn each second and nothing else. What
// the program's idle window costs above it is the program's own.
//   floor_window
#include <QApplication>
#include <QDateTime>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("floor"));
    auto *layout = new QVBoxLayout(&window);
    auto *table = new QTableWidget(20, 8, &window);
    table->setHorizontalHeaderLabels({QStringLiteral("名称"), QStringLiteral("总大小"),
                                      QStringLiteral("已下载"), QStringLiteral("进度"),
                                      QStringLiteral("速度"), QStringLiteral("状态"),
                                      QStringLiteral("剩余时间"), QStringLiteral("文件夹")});
    table->verticalHeader()->hide();
    layout->addWidget(table);
    auto *bottom = new QHBoxLayout;
    auto *clock = new QLabel(&window);
    bottom->addWidget(clock);
    bottom->addStretch();
    layout->addLayout(bottom);
    const auto tick = [clock] {
        clock->setText(QDateTime::currentDateTime().toString(QStringLiteral("MM-dd ddd HH:mm:ss")));
    };
    tick();
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, clock, tick);
    timer.start(1000);
    window.resize(860, 510);
    window.show();
    return app.exec();
}

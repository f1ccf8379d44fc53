// The program a browser starts for the Velmo2 extension's messages.
#include "capture/NativeHost.h"
#include "capture/WindowDelivery.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <csignal>
#include <unistd.h>

int main(int argc, char **argv)
{
    // A browser that closed the pipe must end the host with its next reply
    // unanswered, not with a signal.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Velmo2"));
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/velmo2");
    NativeHost host([&](const JsonNode &item, QString *error) {
        return DeliverToWindow(item, program, error);
    });
    host.run(STDIN_FILENO, STDOUT_FILENO);
    return 0;
}

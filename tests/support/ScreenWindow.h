#pragma once

#include "LiveWindow.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <iostream>

// The live window on a real X server (the suite runs under Xvfb) with a
// window manager, as a desktop shows it, for pictures of what the user sees.
// picture() saves the screen around a widget, its frame included, into the
// build folder.
class ScreenWindow : public LiveWindow
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X server (the test command runs the suite under Xvfb)";
        if (!QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty()) {
            m_windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
            m_windowManager.waitForStarted(5000);
            IdleFor(1500);
        }
        LiveWindow::SetUp();
    }
    void TearDown() override
    {
        LiveWindow::TearDown();
        if (m_windowManager.state() != QProcess::NotRunning) {
            m_windowManager.terminate();
            m_windowManager.waitForFinished(5000);
        }
    }
    // The screen around a widget, its frame included.
    void picture(QWidget *widget, const QString &name)
    {
        IdleFor(800);
        const QRect frame = widget->frameGeometry().adjusted(-2, -2, 2, 2);
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(
            0, frame.x(), frame.y(), frame.width(), frame.height());
        const QString path = qEnvironmentVariable("VELMO2_BINARY_DIR") + QLatin1Char('/') + name;
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << std::endl;
    }

    QProcess m_windowManager;
};

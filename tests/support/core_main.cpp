#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    // The tests read the window in the language of its sources; a program
    // they start takes it from the locale.
    qputenv("LANGUAGE", "zh_CN");
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#pragma once

#include <QString>
#include <QStringList>

// Catches the program's messages and questions while it lives, answering
// questions with the answer set here.
class MessageLog
{
public:
    explicit MessageLog(bool answer = true);
    ~MessageLog();

    QStringList texts;
    QStringList captions;
    bool answer;

    QString last() const { return texts.isEmpty() ? QString() : texts.last(); }
    bool contains(const QString &part) const;
};

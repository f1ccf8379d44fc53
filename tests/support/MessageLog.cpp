/*
 * Hooks the program's messages while the log lives: each text and caption is recorded, questions
 * get answer and plain messages true, and the destructor removes the hook.
 */
#include "MessageLog.h"

#include "ui/Messages.h"

MessageLog::MessageLog(bool a) : answer(a)
{
    SetMessageHook([this](const QString &text, const QString &caption, bool question) {
        texts << text;
        captions << caption;
        return question ? answer : true;
    });
}

MessageLog::~MessageLog()
{
    SetMessageHook(nullptr);
}

bool MessageLog::contains(const QString &part) const
{
    for (const QString &t : texts)
        if (t.contains(part))
            return true;
    return false;
}

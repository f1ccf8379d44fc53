#pragma once

#include <QString>
#include <QStringList>

// Batch links: a link with ranges in square brackets stands for many links.
// "[001-100]" counts with its zero padding kept, "[a-z]" and "[A-Z]" run
// through letters; a link holds at most three ranges. Anything else in
// brackets (an IPv6 host, "[1-a]") is part of the link as it is.
struct BatchLinks
{
    // More links than this from one dialog are refused rather than sent.
    static constexpr qint64 Cap = 10000;
    // And more text than this (characters, ranges expanded, a line break
    // after each link): 10,000 long links are as much as a few short ones.
    static constexpr qint64 TextCap = 4 * 1024 * 1024;
    static constexpr int MaxRanges = 3;

    bool ok = true;
    QString error;     // why the text cannot be expanded, for the user
    qint64 count = 0;  // every link of the text, ranges expanded
    int batched = 0;   // how many lines held ranges
    qint64 length = 0; // characters of every link, at most; capped at TextCap + 1
    QStringList links; // in order; empty when !ok
    QString first, last; // the first and the last link when ok

    // The lines of text (blank ones left out, each trimmed), ranges expanded.
    static BatchLinks Expand(const QString &text, qint64 cap = Cap, qint64 textCap = TextCap);
    // The same checks and counts, and the first and last link, without
    // expanding the others: cheap enough for every edit of a links box.
    static BatchLinks Measure(const QString &text, qint64 cap = Cap, qint64 textCap = TextCap);
    // Whether a line holds at least one range.
    static bool HasRanges(const QString &line);
    // The first line of text (from 1) that is not a link the engine may be
    // sent (a command, words, a link with spaces or quotes), 0 when every
    // line is one; what to tell the user about it in why.
    static int LineNotALink(const QString &text, QString *why = nullptr);
    // Every such line, the first `most` of them in order: its number and
    // what to tell the user; how many there are in all in `count`.
    struct BadLine
    {
        int number = 0;
        QString why;
    };
    static QList<BadLine> LinesNotLinks(const QString &text, int most, int *count = nullptr);

private:
    static BatchLinks Parse(const QString &text, qint64 cap, qint64 textCap, bool expand);
};

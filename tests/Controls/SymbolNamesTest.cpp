// Every symbol name the windows ask for is drawn: the names are read from the sources themselves, so a row, a chip
// or a button that asks for a name the tables lack fails here instead of showing an empty icon.
#include "Controls/DrawnSymbols.h"
#include "Controls/Icons.h"
#include "Timeline/TimelineSymbols.h"

#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace tavrin;

namespace {

// Whether a drawing holds any ink.
bool inked(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 64)
                return true;
    return false;
}

// The symbol names the sources ask for, each with the first place that asks. Symbol names are lower-case words
// joined by dots ("eye.slash", "1.circle"). A literal of that shape counts when it holds a dot (file names, log
// categories and bus names left out), or when its line speaks of a symbol or holds a dotted one beside it
// (`hidden ? "eye.slash" : "eye"`). The tables themselves are checked as tables.
QMap<QString, QString> symbolsAskedFor()
{
    static const QRegularExpression token(
        QStringLiteral(R"re("((?:[^"\\\n]|\\.)*)"|'(?:[^'\\\n]|\\.)+'|//.*$)re"), QRegularExpression::MultilineOption);
    static const QRegularExpression shape(QStringLiteral(R"(^[a-z0-9]+(\.[a-z0-9]+)*$)"));
    static const QRegularExpression number(QStringLiteral(R"(^[0-9.]+$)"));
    static const QRegularExpression notSymbol(QStringLiteral(
        R"((^(app|org|tavrin|glibc)\.)|\.(json|mov|mp4|gif|webp|png|jpg|m4a|aiff|log|lock|unreadable|journal|reserve)"
        R"(|params|compiled|desktop|xml|conf|countdown|tavrin)$)"));
    static const QRegularExpression speaksOfSymbols(
        QStringLiteral(R"(symbol|Icons::)"), QRegularExpression::CaseInsensitiveOption);
    const QString root = QStringLiteral(TAVRIN_SOURCE_DIR "/src");
    const QStringList tables = { QStringLiteral("Controls/Icons.cpp"), QStringLiteral("Controls/DrawnSymbols.cpp"),
        QStringLiteral("Timeline/TimelineSymbols.cpp") };
    QMap<QString, QString> asked;
    QDirIterator files(
        root, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = path.mid(root.size() + 1);
        if (tables.contains(relative))
            continue;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        for (int row = 0; row < lines.size(); ++row) {
            const QString& line = lines[row];
            QStringList literals;
            for (auto match = token.globalMatch(line); match.hasNext();) {
                const QRegularExpressionMatch one = match.next();
                const QString text = one.captured(1);
                if (one.capturedLength(1) > 0 && shape.match(text).hasMatch() && !number.match(text).hasMatch()
                    && !notSymbol.match(text).hasMatch())
                    literals << text;
            }
            bool dotted = false;
            for (const QString& text : literals)
                dotted = dotted || text.contains(QLatin1Char('.'));
            const bool context = dotted || speaksOfSymbols.match(line).hasMatch();
            for (const QString& text : literals)
                if ((text.contains(QLatin1Char('.')) || context) && !asked.contains(text))
                    asked.insert(text, QStringLiteral("%1:%2").arg(relative).arg(row + 1));
        }
    }
    return asked;
}

} // namespace

// Each name the code asks for, and each name of the tables, is drawn with ink: through the shared table (the
// theme's icon or one Tavrin draws), or through the timeline's own table, which falls back to the shared one.
// An unknown name draws nothing.
TEST(Icons, EverySymbolAskedForIsDrawn)
{
    Icons::install();
    const QMap<QString, QString> asked = symbolsAskedFor();
    // The scan finds the names the windows are known to ask for, in each of the ways they ask.
    for (const char* known : { "eye", "eye.slash", "mic.slash", "photo.badge.plus", "square.grid.3x3.middle.filled" })
        EXPECT_TRUE(asked.contains(QString::fromLatin1(known))) << known;
    QMap<QString, QString> names = asked;
    for (const auto& [symbol, icon] : Icons::table())
        names.insert(symbol, QStringLiteral("the shared table"));
    for (const QString& symbol : DrawnSymbols::symbols())
        names.insert(symbol, QStringLiteral("the drawn symbols"));
    for (const QString& symbol : TimelineSymbols::symbols())
        names.insert(symbol, QStringLiteral("the timeline's table"));
    for (auto name = names.cbegin(); name != names.cend(); ++name) {
        SCOPED_TRACE((name.key() + QStringLiteral(" asked for in ") + name.value()).toStdString());
        EXPECT_TRUE(inked(TimelineSymbols::pixmap(name.key(), 16, 1, Qt::black)));
    }
    EXPECT_FALSE(inked(TimelineSymbols::pixmap(QStringLiteral("no.such.symbol"), 16, 1, Qt::black)));
    EXPECT_TRUE(Icons::icon(QStringLiteral("no.such.symbol")).isNull());
}

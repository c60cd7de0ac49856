/*
 * Builds drags from real files in a temporary folder, web links, plain text and raw picture data,
 * then checks the feedback each one gets and which file counts as dropped. A table pairs URL lists
 * with the expected kind and type name. Payloads that are not URL lists, and the choice among
 * mixed URLs, are checked one by one after it.
 */
#include "Controls/DropFeedback.h"

#include "TestSupport/IndexedMovies.h"
#include "TestSupport/TestFiles.h"

#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tavrin;
using namespace tavrin::test;

// Drags of real files, classified by what the files hold.
TEST(DropFeedback, ClassifiesDragsByTheKindsOfTheirFiles)
{
    // Deletes the folder and its files when it goes out of scope, so it has to outlive every check
    // that uses a URL into it.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto url = [&](const QString& name) { return QUrl::fromLocalFile(folder.filePath(name)); };
    writeMovie(folder.filePath(QStringLiteral("clip.mov")), { .frameCount = 5, .fps = 10 });
    ASSERT_TRUE(QImage(8, 8, QImage::Format_ARGB32).save(folder.filePath(QStringLiteral("still.png"))));
    writeFile(folder.filePath(QStringLiteral("manual.pdf")), "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\n");
    writeFile(folder.filePath(QStringLiteral("notes.txt")), "Plain words.\n");
    // The explicit length is needed because the data starts with a zero byte, where a bare literal
    // would end and leave the file empty. The name has no extension to hint at a type.
    writeFile(folder.filePath(QStringLiteral("blob")), QByteArray("\x00\x01\x02\xff\xfe\x00\x13", 7));

    const struct {
        const char* what;
        QList<QUrl> urls;
        DropFeedback feedback;
    } cases[] = {
        { "a movie", { url(QStringLiteral("clip.mov")) }, DropFeedback::supported() },
        { "a picture", { url(QStringLiteral("still.png")) }, DropFeedback::supported() },
        { "a PDF", { url(QStringLiteral("manual.pdf")) }, DropFeedback::unsupported(QStringLiteral("PDF")) },
        { "a PDF with a movie", { url(QStringLiteral("manual.pdf")), url(QStringLiteral("clip.mov")) },
            DropFeedback::supported() },
        { "text, then a PDF: the first names them",
            { url(QStringLiteral("notes.txt")), url(QStringLiteral("manual.pdf")) },
            DropFeedback::unsupported(QStringLiteral("TXT")) },
        { "bytes of no known type", { url(QStringLiteral("blob")) },
            DropFeedback::unsupported(QStringLiteral("These")) },
        { "a web link", { QUrl(QStringLiteral("https://example.com/clip.mov")) }, DropFeedback::none() },
        { "nothing", {}, DropFeedback::none() },
    };
    for (const auto& row : cases) {
        QMimeData data;
        // With no URLs the data stays without any format, so the last row stands for a drag that
        // carries nothing at all.
        if (!row.urls.isEmpty())
            data.setUrls(row.urls);
        const DropFeedback feedback = DropFeedback::of(&data);
        EXPECT_EQ(int(feedback.kind), int(row.feedback.kind)) << row.what;
        EXPECT_EQ(feedback.typeName, row.feedback.typeName) << row.what;
    }

    QMimeData text;
    // The text spells a movie's name but is not a URL, so it must not count as a file.
    text.setText(QStringLiteral("clip.mov"));
    EXPECT_EQ(DropFeedback::of(&text), DropFeedback::none());
    // Picture data with no file behind it is taken (by the preview); it names no file.
    QMimeData picture;
    picture.setImageData(QImage(4, 4, QImage::Format_ARGB32));
    EXPECT_EQ(DropFeedback::of(&picture), DropFeedback::supported());
    // Supported feedback therefore does not promise a file: code that goes on to ask for the URL
    // must handle an empty result.
    EXPECT_FALSE(DroppedFile::url(&picture));

    // The first file is the one dropped, whatever its kind; web links are not files.
    QMimeData mixed;
    mixed.setUrls({ QUrl(QStringLiteral("https://example.com/a.mov")), url(QStringLiteral("manual.pdf")),
        url(QStringLiteral("clip.mov")) });
    EXPECT_EQ(DroppedFile::url(&mixed), url(QStringLiteral("manual.pdf")));
    // The link is dropped and the two files keep their order. The outer parentheses stop the macro
    // from splitting its arguments at the list's comma.
    EXPECT_EQ(DroppedFile::urls(&mixed),
        (QList<QUrl> { url(QStringLiteral("manual.pdf")), url(QStringLiteral("clip.mov")) }));
}

/*
 * Creates one folder per language with four empty files in it, and throws on the first folder or
 * file that cannot be made.
 */
#include "TestSupport/SpeechModels.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace tavrin::test {

void writeSpeechModelFolder(const QString& folder, const QStringList& languages)
{
    for (const QString& language : languages) {
        const QDir model(QDir(folder).filePath(language));
        // mkpath makes the language's own folder on the way, and also succeeds when the folders
        // already exist.
        if (!QDir().mkpath(model.filePath(QStringLiteral("acoustic"))))
            throw std::runtime_error("could not make a model folder");
        for (const QString& name : { QStringLiteral("acoustic/mdef"), QStringLiteral("acoustic/feat.params"),
                 language + QStringLiteral(".lm.bin"), QStringLiteral("words.dict") }) {
            QFile part(model.filePath(name));
            if (!part.open(QIODevice::WriteOnly))
                throw std::runtime_error("could not write a model file");
        }
    }
}

} // namespace tavrin::test

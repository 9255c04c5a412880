// SPDX-License-Identifier: MIT
// Feeds arbitrary bytes to the library as one line of a batch, read as the render tool reads it:
// the JSON object, the job it stands for, the options of that job and the output's place in the
// output folder. It must refuse what it cannot take with its own error, and never crash or hang;
// what it takes names an output inside the folder, and its result line and messages are one line
// of JSON with no control character in them.

#include <Skewline/report/Job.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

std::unique_ptr<QTemporaryDir> OutputFolder;
std::unique_ptr<TJobPlaces> Places;

// A message the tool would print, as it prints it.
void CheckShown(const char* message)
{
    const QByteArray line = Jobs::OneLine(QString::fromUtf8(message));
    for (const char c : line)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            std::abort();
}

void CheckResult(int line, const QString& output, const TJobResult& result)
{
    const QByteArray text = Jobs::ResultLine(line, output, result);
    if (!text.endsWith('\n') || text.count('\n') != 1)
        std::abort();
    QJsonParseError parse {};
    const QJsonDocument back = QJsonDocument::fromJson(text, &parse);
    if (parse.error != QJsonParseError::NoError || !back.isObject()
        || back.object().value("line").toInt() != line)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    OutputFolder = std::make_unique<QTemporaryDir>();
    QDir(OutputFolder->path()).mkpath("sub");
    Places = std::make_unique<TJobPlaces>();
    Places->SetOutputFolder(OutputFolder->path());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A longer line is refused by the reader before it is parsed.
    if (size > size_t(Jobs::LargestLine))
        return 0;
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    QString output;
    TJobResult result;
    try {
        QJsonParseError parse {};
        const QJsonDocument document = QJsonDocument::fromJson(text, &parse);
        if (parse.error != QJsonParseError::NoError || !document.isObject())
            return 0;
        const QJsonObject line = document.object();
        output = line.value(QStringLiteral("output")).toString();
        const TRenderJob job = TRenderJob::FromJson(line, *Places);
        // What a line may name, it writes inside the output folder.
        const QString clean = QDir::cleanPath(QDir(Places->OutputFolder()).filePath(job.Output));
        if (!job.Folder || !clean.startsWith(Places->OutputFolder() + u'/'))
            std::abort();
        result.Error = QStringLiteral("not run");
    } catch (const std::exception& refused) {
        CheckShown(refused.what());
        result.Error = QString::fromUtf8(refused.what());
    }
    CheckResult(7, output, result);
    return 0;
}

// SPDX-License-Identifier: MIT
// Prints a report whose layout and data come from arbitrary bytes: data-aware labels with any
// Format and Total, grouped by a field, over a model of hostile values (infinities, not-a-number,
// the largest integers, dates and times of any day number, invalid ones, texts with control
// characters and lone surrogates) in any of a few locales. The report must print or refuse with
// its own error, and never crash or hang; every text it prints is at most a label's limit, and a
// value always prints something.

#include <Skewline/report/Band.h>
#include <Skewline/report/DBText.h>
#include <Skewline/report/QuickRep.h>

#include <QApplication>
#include <QStandardItemModel>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

using namespace Platform;

namespace {

// The input read from its front, as so many choices: past its end every choice is 0.
class TReader {
public:
    TReader(const uint8_t* data, size_t size)
        : FData(data)
        , FSize(size)
    {
    }
    uint8_t Byte() { return FAt < FSize ? FData[FAt++] : 0; }
    template <class T> T Raw()
    {
        T value {};
        uint8_t bytes[sizeof(T)] {};
        for (uint8_t& b : bytes)
            b = Byte();
        std::memcpy(&value, bytes, sizeof(T));
        return value;
    }
    QString Text(int longest)
    {
        const int size = std::min<int>(Byte() | (Byte() << 8), longest);
        QString text;
        for (int i = 0; i < size && FAt < FSize; ++i)
            text += QChar(char16_t(Byte() | (Byte() << 8)));
        return text;
    }

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

QVariant Value(TReader& in)
{
    switch (in.Byte() % 12) {
    case 0:
        return {};
    case 1:
        return QVariant(in.Raw<qint64>());
    case 2:
        return QVariant(in.Raw<double>());
    case 3: {
        static const double special[] = { std::numeric_limits<double>::infinity(),
            -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN(),
            std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
            std::numeric_limits<double>::denorm_min(), 9.2233720368547758e18, -0.0 };
        return QVariant(special[in.Byte() % 8]);
    }
    case 4:
        return QVariant(in.Text(400));
    case 5:
        return QVariant(QDate::fromJulianDay(in.Raw<qint64>()));
    case 6:
        return QVariant(QDate(int(in.Raw<int16_t>()) * 3, in.Byte() % 14, in.Byte() % 33));
    case 7:
        return QVariant(QTime::fromMSecsSinceStartOfDay(in.Raw<int32_t>()));
    case 8:
        return QVariant(QDateTime(QDate::fromJulianDay(in.Raw<int32_t>()),
            QTime::fromMSecsSinceStartOfDay(in.Raw<int32_t>()), Qt::OffsetFromUTC,
            in.Raw<int32_t>() % 100000));
    case 9:
        return QVariant(bool(in.Byte() & 1));
    case 10:
        return QVariant(QByteArray(in.Byte(), char(in.Byte())));
    default:
        return QVariant(std::numeric_limits<qint64>::min() + in.Byte());
    }
}

TQRDBText* Label(TQRBand* band, TReader& in, int fields, int index)
{
    auto* text = new TQRDBText(band);
    text->setObjectName(QStringLiteral("Label%1").arg(index));
    text->SetAutoSize(in.Byte() & 1);
    text->SetBounds(10 + 80 * (index % 8), 2, 78, 17);
    text->SetDataField(QStringLiteral("f%1").arg(in.Byte() % fields));
    text->SetFormat(in.Text(300));
    text->SetTotal(TQRTotal(in.Byte() % 6));
    return text;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static std::unique_ptr<QApplication> app = std::make_unique<QApplication>(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TReader in(data, size);
    const int fields = 1 + in.Byte() % 6;
    const int records = in.Byte() % 48;
    static const char* const locales[] = { "", "de_DE", "ar_EG", "zh_CN", "fr_CH", "hi_IN" };
    TQuickRep report;
    report.SetBounds(0, 0, 816, 1056);
    report.SetLocale(QString::fromLatin1(locales[in.Byte() % 6]));
    QStandardItemModel model(records, fields);
    for (int c = 0; c < fields; ++c)
        model.setHeaderData(c, Qt::Horizontal, QStringLiteral("f%1").arg(c));
    auto* group = new TQRGroup(&report);
    group->setObjectName("Group");
    group->SetBounds(58, 0, 710, 20);
    group->SetExpression(QStringLiteral("f%1").arg(in.Byte() % fields));
    group->SetFooterBandName("Footer");
    auto* detail = new TQRBand(&report);
    detail->setObjectName("Detail");
    detail->SetBandType(rbDetail);
    detail->SetBounds(58, 0, 710, 20);
    auto* footer = new TQRBand(&report);
    footer->setObjectName("Footer");
    footer->SetBandType(rbGroupFooter);
    footer->SetBounds(58, 0, 710, 20);
    auto* summary = new TQRBand(&report);
    summary->setObjectName("Summary");
    summary->SetBandType(rbSummary);
    summary->SetBounds(58, 0, 710, 20);
    TQRBand* const bands[] = { group, detail, footer, summary };
    const int labels = 1 + in.Byte() % 12;
    for (int i = 0; i < labels; ++i)
        Label(bands[in.Byte() % 4], in, fields, i);
    for (int r = 0; r < records; ++r)
        for (int c = 0; c < fields; ++c)
            model.setData(model.index(r, c), Value(in));
    report.SetDataSet(&model);
    QList<TRecordedPage> pages;
    try {
        pages = report.PreparePages();
    } catch (const EReportError&) {
        return 0;
    }
    for (const TRecordedPage& page : pages)
        for (const TDrawOp& op : page.Ops())
            if (op.Kind == TDrawOp::TKind::Text && op.Text.size() > TQRCustomLabel::MaxCaption)
                std::abort();
    // A value that is not NULL prints something, whatever it is.
    for (int r = 0; r < records; ++r)
        for (int c = 0; c < fields; ++c) {
            const QVariant v = model.index(r, c).data();
            if (!v.isNull() && v.typeId() != QMetaType::QString && v.typeId() != QMetaType::QByteArray
                && report.FormatValue(v, QString()).isEmpty())
                std::abort();
        }
    return 0;
}

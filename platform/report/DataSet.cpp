// SPDX-License-Identifier: MIT
#include "DataSet.h"

#include <Skewline/report/QuickRep.h>

#include "Modules.h"
#include "data/Data.h"

#include <QAbstractItemModel>
#include <QLibrary>

namespace {

[[noreturn]] void Refuse(const QString& message, const char* property = "DatabaseName")
{
    throw EReportError(message, {}, QString::fromLatin1(property));
}

class TModelCursor : public TRecordCursor {
public:
    explicit TModelCursor(const QAbstractItemModel& model)
        : FModel(model)
    {
    }
    QStringList Fields() const override
    {
        QStringList names;
        for (int c = 0; c < FModel.columnCount(); ++c)
            names.append(FModel.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString());
        return names;
    }
    bool Next() override { return ++FRow < FModel.rowCount(); }
    QList<QVariant> Values() const override
    {
        QList<QVariant> values;
        const int columns = FModel.columnCount();
        values.reserve(columns);
        for (int c = 0; c < columns; ++c) {
            const QVariant v = FModel.index(FRow, c).data(Qt::DisplayRole);
            values.append(v.isNull() ? QVariant() : v);
        }
        return values;
    }

private:
    const QAbstractItemModel& FModel;
    int FRow = -1;
};

// Any cursor, refused past the most records a report reads.
class TLimitedCursor : public TRecordCursor {
public:
    TLimitedCursor(std::unique_ptr<TRecordCursor> cursor, qint64 limit)
        : FCursor(std::move(cursor))
        , FLimit(limit)
    {
    }
    QStringList Fields() const override { return FCursor->Fields(); }
    bool Next() override
    {
        if (!FCursor->Next())
            return false;
        if (++FRead > FLimit)
            Refuse(QStringLiteral("the data set has more than %1 records, the most a report reads").arg(FLimit), "SQL");
        return true;
    }
    QList<QVariant> Values() const override { return FCursor->Values(); }

private:
    std::unique_ptr<TRecordCursor> FCursor;
    qint64 FLimit;
    qint64 FRead = 0;
};

// The data module, loaded by the first query of the process.
TOpenQueryFunction OpenQuery()
{
    static QLibrary module;
    QString error;
    if (!LoadModuleBeside(module, QStringLiteral("skewline-data.so"), error))
        Refuse(QStringLiteral("reports over a database need the module skewline-data.so beside the Skewline "
                              "library: %1")
                   .arg(error));
    const auto open = reinterpret_cast<TOpenQueryFunction>(module.resolve(OpenQueryName));
    if (!open)
        Refuse(QStringLiteral("skewline-data.so has no %1").arg(QLatin1String(OpenQueryName)));
    return open;
}

} // namespace

bool HasData(const TDataSource& source) { return source.Model || !source.SQL.trimmed().isEmpty(); }

std::unique_ptr<TRecordCursor> OpenRecords(const TDataSource& source)
{
    std::unique_ptr<TRecordCursor> cursor;
    if (source.Model) {
        cursor = std::make_unique<TModelCursor>(*source.Model);
    } else {
        if (source.DatabaseName.isEmpty())
            Refuse(QStringLiteral("the report has a query and no database to run it in"));
        OpenQuery()(source, cursor);
    }
    if (source.RecordLimit <= 0)
        return cursor;
    return std::make_unique<TLimitedCursor>(std::move(cursor), source.RecordLimit);
}

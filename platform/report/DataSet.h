// SPDX-License-Identifier: MIT
#pragma once

// The records a report prints: the rows of a model given in code, or of a query of a database that
// a layout names. Layouts come from anyone, so a query only reads: an SQLite file is opened read-only
// and never created, attaches nothing and may run nothing but reads; a server is used only where the
// caller allows it, in a read-only transaction, with the password left to the driver.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QAbstractItemModel;

// One pass over the records, from the first.
class TRecordCursor {
public:
    virtual ~TRecordCursor() = default;
    // The fields' names, in order.
    virtual QStringList Fields() const = 0;
    // Moves to the next record; false past the last.
    virtual bool Next() = 0;
    // The current record's values in field order; a null value for NULL.
    virtual QList<QVariant> Values() const = 0;
};

struct TDataSource {
    QAbstractItemModel* Model = nullptr;
    QString DatabaseName;
    QString SQL;
    QVariantMap Params;
    QString Folder; // an SQLite file is read from here and below
    bool ServerAllowed = false;
    int QueryTimeLimit = 60; // seconds a query may run, from its start to its last record
    qint64 RecordLimit = 0; // the most records read; 0: no limit
    bool PrivilegedRoleAllowed = false; // a server's role may do more than read
};

// Whether the report has records to read at all: a model, or a query.
bool HasData(const TDataSource& source);
// Opens the records from the first; throws EReportError naming the database or the query and why.
std::unique_ptr<TRecordCursor> OpenRecords(const TDataSource& source);

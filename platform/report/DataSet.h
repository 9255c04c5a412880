// SPDX-License-Identifier: MIT
#pragma once

// The records a report prints: the rows of a model given in code, or of a query of a database that
// a layout names. Layouts come from anyone, so a query only reads: an SQLite file is opened read-only
// and never created, attaches nothing and may run nothing but reads; a server is used only where the
// caller allows it, in a read-only transaction, with the password left to the driver.
//
// Every pass of one generation reads the same records from one snapshot: the first pass runs the
// query and keeps the rows it reads, in memory up to a budget and in a temporary file past it, and
// the passes after it read them back. Rows written meanwhile do not move "Page N of M" or the totals,
// and the database does the work once.

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QAbstractItemModel;
struct TSnapshotState;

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
    qint64 SnapshotMemory = 1024 * 1024; // bytes of kept rows held in memory before they go to a file
    qint64 SnapshotDiskLimit = qint64(1024) * 1024 * 1024; // the most bytes of kept rows in the file
};

// Whether two sources give the same records: the same model, or the same query, database and limits.
bool SameSource(const TDataSource& a, const TDataSource& b);

// Whether the report has records to read at all: a model, or a query.
bool HasData(const TDataSource& source);
// Opens the records from the first; throws EReportError naming the database or the query and why.
std::unique_ptr<TRecordCursor> OpenRecords(const TDataSource& source);

// The records of one generation, read from the source once: the first cursor reads the source and
// keeps each row, in memory while the kept rows stay within SnapshotMemory and in an unnamed
// temporary file (in TMPDIR, or /tmp) past it, which vanishes however the process ends; every
// cursor after it reads the kept rows back, and goes on reading the source where the first one
// stopped early. A file past SnapshotDiskLimit, or one that cannot be written, is refused.
class TRecordSnapshot {
public:
    explicit TRecordSnapshot(const TDataSource& source);
    ~TRecordSnapshot();
    TRecordSnapshot(const TRecordSnapshot&) = delete;
    TRecordSnapshot& operator=(const TRecordSnapshot&) = delete;
    // A pass over the records from the first. The query runs with the first call; throws
    // EReportError as OpenRecords() does. Cursors may outlive the snapshot.
    std::unique_ptr<TRecordCursor> Open();
    // Whether the snapshot reads `source`'s records, and a model among them has not changed since.
    bool Holds(const TDataSource& source) const;
    // Whether every record has been read from the source, which is closed.
    bool Complete() const;
    // Reads and keeps the records no cursor has read yet, and closes the source; throws
    // EReportError as a cursor's Next() does.
    void ReadAll();
    // Whether the kept rows went to the temporary file.
    bool Spilled() const;

private:
    std::shared_ptr<TSnapshotState> FState;
};

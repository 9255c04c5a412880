// SPDX-License-Identifier: MIT
// The sales table the data and workbook benchmarks print, and the folder every benchmark writes in.
#pragma once

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>

inline QTemporaryDir& Folder()
{
    static QTemporaryDir dir;
    return dir;
}

// A table of `rows` sales, 25 to a store, made once.
inline QString SalesDatabase(int rows)
{
    const QString path = Folder().filePath(QString("sales-%1.db").arg(rows));
    if (QFile::exists(path))
        return path;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "maker");
        db.setDatabaseName(path);
        db.open();
        QSqlQuery q(db);
        q.exec("CREATE TABLE sales (id INTEGER PRIMARY KEY, store TEXT, units INTEGER, price REAL, sold TEXT)");
        db.transaction();
        q.prepare("INSERT INTO sales VALUES (?, ?, ?, ?, ?)");
        for (int id = 1; id <= rows; ++id) {
            q.addBindValue(id);
            q.addBindValue(QString("Store %1").arg((id - 1) / 25 + 1));
            q.addBindValue(id % 97 + 1);
            q.addBindValue(id % 13 * 1.25 + 0.99);
            q.addBindValue(QString("2024-%1-%2").arg(id % 12 + 1, 2, 10, QChar('0')).arg(id % 28 + 1, 2, 10, QChar('0')));
            q.exec();
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase("maker");
    return path;
}

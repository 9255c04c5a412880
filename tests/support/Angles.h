// SPDX-License-Identifier: MIT
#pragma once

// The whole numbers a caller may hand the label as an angle, by any route (the writer, the
// property, a stored layout, the tool, the demo's box), and the one angle each of them gives:
// the remainder by 360 cut toward zero, plus 360 when negative.

#include <QTest>

#include <climits>

struct TAngleCase {
    const char* Name;
    int Given;
    int Angle;
};

inline constexpr TAngleCase AngleCases[] = {
    { "40000", 40000, 40 },
    { "33000", 33000, 240 },
    { "-40000", -40000, 320 },
    { "32767", 32767, 7 },
    { "-32768", -32768, 352 },
    { "405", 405, 45 },
    { "-1", -1, 359 },
};

// A stored layout keeps an angle to 16 bits: a wider one is refused, not cut.
inline bool FitsStoredForm(int given)
{
    return given >= SHRT_MIN && given <= SHRT_MAX;
}

// The columns "given" and "angle", a row a case.
inline void AddAngleRows()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("angle");
    for (const TAngleCase& c : AngleCases)
        QTest::newRow(c.Name) << c.Given << c.Angle;
}

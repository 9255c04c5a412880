#pragma once

#include "forms/Form.h"

class TQuickRep;

// The hidden form that hosts the demo report.
class TrepDemo : public TForm {
    Q_OBJECT

public:
    explicit TrepDemo(QWidget* parent = nullptr);

    TQuickRep* QuickRep1;

    // Copies the main form's label into the report and previews it.
    void Preview(QWidget* caller);
};

extern TrepDemo* repDemo;

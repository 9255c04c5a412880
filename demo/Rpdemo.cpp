#include "Rpdemo.h"

#include "Skewline.h"
#include "report/QuickRep.h"

TrepDemo* repDemo = nullptr;

TrepDemo::TrepDemo(QWidget* parent)
    : TForm(parent)
{
    TFormLoader loader;
    loader.RegisterClass<TSkewline>();
    LoadLayout(QStringLiteral(":/resources/Rpdemo.ui"), loader);
    QuickRep1 = Component<TQuickRep>("QuickRep1");
}

void TrepDemo::Preview(QWidget*)
{
    // The report's pages and preview window come with the report engine.
}

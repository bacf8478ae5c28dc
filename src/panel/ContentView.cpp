#include "ContentView.h"

ContentView::ContentView(AppSettings *settings, QWidget *parent)
    : QWidget(parent), m_settings(settings)
{
    setFixedWidth(200);
    setMinimumHeight(200);
}

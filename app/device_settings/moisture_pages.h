#pragma once
// The moisture meter's two pages in the device-settings dialog: measuring options and material, each
// rebuilt from the moisture settings controller's state.
#include <QWidget>

namespace hc {

class MoistureMeasurementPage : public QWidget {
    Q_OBJECT
public:
    explicit MoistureMeasurementPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
    // The typed manual temperature survives the rebuilds; it starts empty with the page.
    QString m_typed;
};

class MoistureMaterialPage : public QWidget {
    Q_OBJECT
public:
    explicit MoistureMaterialPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

} // namespace hc

#pragma once
// The force gauges' three pages behind the general page: measuring options (direction, area, zeros
// threshold, gravity), units (force and area unit) and alarm (mode and limits), all views of the
// force-gauge settings controller, rebuilt on every change of its state.
#include <QString>
#include <QWidget>
#include <optional>

class QObject;

namespace hc {

// What an area or zeros-threshold field shows under it; none while the text is acceptable ("-" passes).
std::optional<QString> measuringOptionFieldMessage(const QObject* context, const QString& text);
// The same for the gravity field, which takes 9.800 to 9.9999 only.
std::optional<QString> gravityFieldMessage(const QObject* context, const QString& text);
// The same for a limit field against the other limit's text.
std::optional<QString> forceLimitFieldMessage(const QObject* context, const QString& text,
                                              const QString& other, bool upper);

class ForceGaugeMeasuringOptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit ForceGaugeMeasuringOptionsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

class ForceGaugeUnitsPage : public QWidget {
    Q_OBJECT
public:
    explicit ForceGaugeUnitsPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

class ForceGaugeAlarmPage : public QWidget {
    Q_OBJECT
public:
    explicit ForceGaugeAlarmPage(QWidget* parent = nullptr);

private:
    void rebuild();
    QWidget* m_content = nullptr;
};

} // namespace hc

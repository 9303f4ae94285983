#pragma once
// The updates tab of the settings dialog: the update preferences, the firmware list (the connected
// instruments with their releases, archives, downloads and flashes), the list of application updates
// and the search button, which is disabled while a flash runs.
#include "app/shell/settings_pages.h"

namespace hc {

struct FirmwareUpdateEntry;
struct UpdateItem;

// The firmware list; rebuilt on every change of the firmware state and of the sign-in.
class FirmwareUpdateList : public RebuildingPage {
    Q_OBJECT
public:
    explicit FirmwareUpdateList(QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout& column) override;

private:
    QWidget* row(const FirmwareUpdateEntry& entry, bool busy, bool signedIn);
};

// The application updates; rebuilt on every change of their list.
class UpdateItemList : public RebuildingPage {
    Q_OBJECT
public:
    explicit UpdateItemList(QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout& column) override;

private:
    QWidget* row(const UpdateItem& item);
};

class UpdatesPage : public RebuildingPage {
    Q_OBJECT
public:
    explicit UpdatesPage(QWidget* parent = nullptr);

protected:
    void build(QVBoxLayout& column) override;
};

} // namespace hc

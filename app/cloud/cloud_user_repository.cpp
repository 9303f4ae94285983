#include "app/cloud/cloud_user_repository.h"

namespace hc {

CloudUserRepository& CloudUserRepository::instance() {
    static CloudUserRepository* repository = new CloudUserRepository;
    return *repository;
}

} // namespace hc

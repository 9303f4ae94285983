#pragma once
// Screens build their texts at build time; this rebuilds them after every change of language.
#include <QObject>
#include <functional>

namespace hc {

// Runs `apply` now and after every language change of the context's catalog, for as long as the context
// lives.
void followLanguage(QObject* context, std::function<void()> apply);

} // namespace hc

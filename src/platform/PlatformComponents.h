#pragma once
namespace hr {
class Registry;
// Registers the engine layer's own component types (UI elements, helpers).
void registerPlatformComponents(Registry& registry);
} // namespace hr

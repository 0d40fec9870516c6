#pragma once

class Engine;
class QWidget;

// The drives and network tabs of the settings window.
namespace SettingsTabs
{

QWidget* drives(Engine& engine, QWidget* parent);
QWidget* network(Engine& engine, QWidget* parent);

} // namespace SettingsTabs

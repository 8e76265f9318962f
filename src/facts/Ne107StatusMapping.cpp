// The HART status bits that signal an NE 107 category, and their reasons.
//
// Sources: NAMUR recommendation NE 107 ("Self-monitoring and diagnosis of
// field devices", 2006), for the four status signals and their meaning:
// failure (the output signal is invalid), function check (the output is
// temporarily invalid because of work on the device), out of specification
// (the device runs outside its specified conditions, the output is
// uncertain), maintenance required (the output is still valid, but a reserve
// is nearly used up). HART Communication Foundation, HCF_SPEC-183 ("Common
// Tables"), the tables "Field Device Status", "Extended Device Status" and
// "Standardized Status 0/1/3" for the bits; the HART 7 extended device status
// bits carry the NE 107 names themselves, and the Endress+Hauser SWG70
// operating instructions (appendix "HART Extended Device Status") describe
// them in the same terms.
//
// The bits that name no NE 107 signal are read as follows: device
// malfunction as failure; loop current fixed and a simulation as function
// check (the output is held, not measured); a variable out of limits, the
// loop current saturated, a device variable alert and supply or environment
// out of range as out of specification; a critical power failure, a battery
// that needs maintenance, a watchdog reset and capacity denied as maintenance
// required (the device still measures). Configuration changed, cold start
// and more status available signal nothing: they are news, not health.
#include "facts/DeviceHealth.h"

namespace {

using B = HealthStatusByte;
using C = Ne107Category;

constexpr Ne107BitMapping kRows[] = {
    {B::DeviceStatus, 0x80, C::Failure, "device malfunction"},
    {B::ExtendedDeviceStatus, 0x08, C::Failure, "failure"},
    {B::StandardizedStatus0, 0x02, C::Failure, "non-volatile memory defect"},
    {B::StandardizedStatus0, 0x04, C::Failure, "volatile memory defect"},
    {B::StandardizedStatus0, 0x40, C::Failure, "electronic defect"},
    {B::StandardizedStatus3, 0x10, C::Failure, "radio failure"},
    {B::ExtendedDeviceStatus, 0x20, C::FunctionCheck, "function check"},
    {B::DeviceStatus, 0x08, C::FunctionCheck, "loop current fixed"},
    {B::StandardizedStatus0, 0x01, C::FunctionCheck, "simulation active"},
    {B::StandardizedStatus1, 0x01, C::FunctionCheck, "status simulation active"},
    {B::StandardizedStatus1, 0x02, C::FunctionCheck, "discrete variable simulation active"},
    {B::ExtendedDeviceStatus, 0x10, C::OutOfSpecification, "out of specification"},
    {B::DeviceStatus, 0x01, C::OutOfSpecification, "primary variable out of limits"},
    {B::DeviceStatus, 0x02, C::OutOfSpecification, "non-primary variable out of limits"},
    {B::DeviceStatus, 0x04, C::OutOfSpecification, "loop current saturated"},
    {B::ExtendedDeviceStatus, 0x02, C::OutOfSpecification, "device variable alert"},
    {B::StandardizedStatus0, 0x10, C::OutOfSpecification, "voltage conditions out of range"},
    {B::StandardizedStatus0, 0x20, C::OutOfSpecification, "environmental conditions out of range"},
    {B::ExtendedDeviceStatus, 0x01, C::MaintenanceRequired, "maintenance required"},
    {B::ExtendedDeviceStatus, 0x04, C::MaintenanceRequired, "critical power failure"},
    {B::StandardizedStatus1, 0x08, C::MaintenanceRequired, "battery or power supply needs maintenance"},
    {B::StandardizedStatus0, 0x08, C::MaintenanceRequired, "watchdog reset executed"},
    {B::StandardizedStatus3, 0x01, C::MaintenanceRequired, "capacity denied"},
};

} // namespace

const Ne107Mapping kNe107StatusMapping{kRows, sizeof kRows / sizeof kRows[0]};

// The COM objects of the simulated camera: the capture filter of one device (IBaseFilter, minimal, with
// IPersistPropertyBag, through which the system device enumerator tells it which device it is), and
// its kernel-streaming side: IKsTopologyInfo, IKsControl and, when the configuration offers the chip-id
// fallback, IKsPropertySet; a node instance (IKsTopologyInfo::CreateNodeInstance) is an IKsControl of
// its own. Every request goes to the process's SimCamModel.
#pragma once

// The model first: ks.h defines the KSPROPERTY_TYPE_* flags as macros, which would clash with the
// constants of the same names in platform/CameraPlatform.h.
#include "simcam/windows/SimCamModel.h"

#include <windows.h>
#include <dshow.h>
#include <ks.h>
#include <ksproxy.h>

#include <atomic>
#include <memory>
#include <string>

#include "platform/windows/KsTopologyInfo.h"

namespace torvane::simcam::windows {

// Objects alive and server locks, for DllCanUnloadNow.
extern std::atomic<long> gServerReferences;

// Creates a filter object (not yet told its device) and queries it for `iid`.
HRESULT CreateSimulatedCameraFilter(REFIID iid, void** object);

}  // namespace torvane::simcam::windows

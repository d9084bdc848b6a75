#pragma once
// The user-interface toolkit's core: the one header the rest of the user
// interface includes.
//
// The menus and the driver are written against the calls of a C toolkit
// (names starting "AG_", classes in the namespace "Agar"). This toolkit is our
// own; each call they make maps to ours as follows.
//
//   Start-up and process-wide services (tkCore.h, tkAlloc.h)
//     AG_InitCore(name, flags)        qelTkInitCore(name, flags); flags 5 are
//                                     QEL_TK_VERBOSE | QEL_TK_SOFT_TIMERS
//     AG_DestroyCore()                qelTkDestroyCore()
//     AG_TimeOps, AG_SetTimeOps       qelTkTimeOps {name, init, destroy,
//                                     ticks, delay}, qelTkSetTimeOps
//     AG_GetTicks(), AG_Delay(ms)     qelTkGetTicks(), qelTkDelay(ms)
//     allocation hooks (file, line)   qelTkAllocHooks {malloc, realloc,
//                                     strdup, free}, qelTkSetAllocHooks
//     AG_Malloc, AG_Realloc,          QEL_TK_MALLOC, QEL_TK_REALLOC,
//     AG_Strdup, AG_Free              QEL_TK_STRDUP, QEL_TK_FREE
//     AG_SetError, AG_GetError        qelTkSetError, qelTkGetError
//     AG_SetFatalCallback,            qelTkSetFatalCallback, qelTkFatal
//     AG_FatalError
//     agConfig, "font.size"           qelTkConfig(), QEL_TK_CONFIG_FONT_SIZE
//     agKbdDelay, agKbdRepeat         the configuration's "kbd.delay" and
//                                     "kbd.repeat" (QEL_TK_CONFIG_KEY_*)
//
//   Classes (tkClass.h)
//     AG_ObjectClass                  qelTkClass {hierarchy, size, init,
//                                     destroy, draw, sizeRequest,
//                                     sizeAllocate}
//     AG_RegisterClass,               qelTkRegisterClass,
//     AG_UnregisterClass              qelTkUnregisterClass
//     AG_LookupClass(name)            qelTkLookupClass(name)
//     AG_OfClass(obj, pattern)        obj->OfClass(pattern)
//     AGOBJECT_CLASS(obj)->name       obj->GetClassName()
//
//   Objects (tkObject.h)
//     AG_ObjectNew(parent, name, cls) QEL_TK_OBJECT_NEW(parent, name, cls)
//     AG_Malloc + AG_ObjectInit       QEL_TK_NEW(Type)(...), then
//                                     object->InitClass(cls)
//     AG_ObjectAttach(parent, child)  parent->Attach(child)
//     AG_ObjectDetach(child)          child->Detach()
//     AG_ObjectDestroy(obj)           obj->Destroy()
//     AG_ObjectSetName(obj, name)     obj->SetName(name)
//     AG_ObjectFindChild(obj, name)   obj->FindChild(name)
//     AG_ObjectFind(root, path)       root->Find(path)
//     AGOBJECT_FOREACH_CHILD          GetFirstChild / GetNextSibling
//     (depth-first walks)             obj->WalkDepthFirst(visitor)
//
//   Variables (tkVariable.h)
//     AG_SetInt, AG_SetUint,          obj->Vars().SetInt, SetUint, SetFloat,
//     AG_SetFloat, AG_SetDouble,      SetDouble, SetPointer, SetString
//     AG_SetPointer, AG_SetString
//     AG_GetInt ... AG_GetString      obj->Vars().GetInt ... GetString
//     AG_BindInt, AG_BindUint,        obj->Vars().BindInt, BindUint,
//     AG_BindFloat, AG_BindUint8,     BindFloat, BindUint8, BindUint16,
//     AG_BindUint16, AG_BindUint32,   BindUint32, BindFlag
//     AG_BindFlag
//     AG_Defined(obj, name)           obj->Vars().Exists(name)
//     AG_Unset(obj, name)             obj->Vars().Unset(name)
//     a formatted name                qelTkVarName("qelMenuItemHK_%p", item)
//     AG_RedrawOnChange               obj->Vars().Poll(name, ms, fn, arg)
//
//   Events (tkEvent.h)
//     AG_SetEvent(obj, name, fn, fmt) obj->Events().Set(name, fn, fmt, ...)
//     AG_AddEvent                     obj->Events().Add
//     AG_UnsetEvent(obj, name)        obj->Events().Unset(name)
//     AG_FindEventHandler             obj->Events().Find(name)
//     AG_DelEventHandler              obj->Events().Remove(handler)
//     disabling a handler             handler->SetDisabled(true), or
//                                     obj->Events().SetDisabled(name, true)
//     AG_PostEvent(sndr, rcvr, name,  rcvr->Events().Post(sndr, name, fmt,
//       fmt, ...)                     ...)
//     AG_SELF(), AG_PTR(n), AG_INT(n) event.GetSelf(), event.Ptr(n),
//     AG_FLOAT(n), AG_STRING(n)       event.Int(n), event.Float(n),
//                                     event.String(n)
//
//   Timers (tkTimer.h)
//     AG_AddTimer(obj, ms, fn, fmt)   obj->Timers().Add(ms, fn, fmt, ...)
//     AG_DelTimer(obj, timer)         obj->Timers().Remove(timer)
//     AG_ProcessTimeouts(ticks)       qelTkProcessTimeouts(ticks)
//     whether timers exist            qelTkTimersExist()
//
// The driver, GUI, window and widget calls (AG_DriverOpen, AG_InitGUI,
// AG_ProcessEvent, AG_KeyboardUpdate, AG_WindowShow, AG_BoxSetHorizAlign,
// ...) belong to the parts of the toolkit built on this core.

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkClass.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkObject.h"
#include "ui/toolkit/tkTimer.h"
#include "ui/toolkit/tkVariable.h"

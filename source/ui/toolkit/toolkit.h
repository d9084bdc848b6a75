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
//   GUI globals and queues (tkGui.h)
//     AG_InitGUI, AG_DestroyGUI       qelTkInitGUI, qelTkDestroyGUI
//     agDriverSw                      qelTkGetDriver(), qelTkSetDriver
//     agWindowFocused, agWindowToFocus qelTkFocusedWindow(), qelTkWindowToFocus()
//     the queued window operations    qelTkProcessQueues() (focus, show, hide,
//                                     detach)
//     AG_Terminate                    qelTkRequestTerminate()
//     agRenderingContext              qelTkRendering(); a frame of windows:
//                                     qelTkRenderWindows()
//
//   Widgets and boxes (tkWidget.h, tkBox.h)
//     AG_WIDGET_* flag words          widget->AddFlags(word), mapped by
//                                     qelTkWidgetFlagsFromCaller
//     AG_WidgetFocus, AG_WidgetUnfocus widget->Focus(), widget->Unfocus()
//     AG_WidgetEnable, _Disable       widget->Enable(), widget->Disable()
//     AG_WidgetShow, AG_WidgetHide    widget->Show(), widget->Hide()
//     AG_WidgetDraw                   widget->Draw()
//     AG_WidgetSizeReq, _SizeAlloc    widget->SizeRequest(), SizeAllocate()
//     AG_BoxNew(parent, type, flags)  qelTkBox::New(parent, type, flags)
//     AG_BoxSetHorizAlign, _VertAlign box->SetHorizAlign, SetVertAlign
//     AG_BoxSetSpacing, _SetPadding   box->SetSpacing, SetPadding
//     AG_SeparatorNew                 qelTkSeparator::New
//
//   Windows (tkWindow.h)
//     AG_WindowNew(flags)             qelTkWindow::New(qelTkGetDriver(), flags)
//     AG_WindowNewSw, sub-windows     qelTkWindow::NewSub(parent, flags)
//     AG_WindowShow, AG_WindowHide    window->ShowWindow(), HideWindow()
//     AG_ObjectDetach(window)         window->Close()
//     AG_WindowFocus                  window->FocusWindow()
//     AG_WindowSetCaption             window->SetCaption(format, ...)
//     AG_WindowSetGeometry            window->SetGeometry(x, y, w, h)
//     AG_WindowSetGeometryAligned     window->SetGeometryAligned(align, w, h)
//     AG_WindowUpdate                 window->Update(); RequestUpdate()
//
//   Devices and the driver (tkDevice.h, tkDriver.h)
//     AG_KeyboardUpdate               driver->Keyboard().Update(action, sym, ch)
//     AG_MouseMotionUpdate            driver->Mouse().MotionUpdate(x, y)
//     AG_MouseButtonUpdate            driver->Mouse().ButtonUpdate(action, b)
//     AG_BindGlobalKey                qelTkBindGlobalKey(sym, mod, fn)
//     AG_ProcessEvent(drv, event)     driver->ProcessEvent(event)
//     AG_DriverClass operations       the virtual operations of qelTkDriver,
//                                     in the same order
//
//   Surfaces (tkSurface.h, tkWidgetSurfaces.h)
//     AG_SurfaceStdGL(w, h)           qelTkSurface::NewStandard(w, h)
//     AG_SurfaceNew, AG_SurfaceIndexed qelTkSurface::New(w, h, format)
//     AG_SurfaceFromPixelsRGB(A)      qelTkSurface::FromPixels(..., format, adopt)
//     AG_SurfaceFromBMP               qelTkSurface::FromBMP(name, data, size)
//     AG_SurfaceDup, AG_SurfaceConvert surface->Duplicate(), ConvertTo(format)
//     AG_SurfaceBlit                  qelTkBlitSurface(src, rect, dst, x, y)
//     AG_SurfaceFree                  qelTkSurface::Free(surface)
//     AG_PackedPixelFlip              qelTkFlipPixelRows(pixels, rows, pitch)
//     AG_WidgetMapSurface,            widget->Surfaces().Map(surface),
//     AG_WidgetReplaceSurface         Replace(index, surface)
//
//   Fonts and text (tkFont.h, tkText.h)
//     AG_FetchFont(name, points)      qelTkFont::Fetch(name, points)
//     AG_FontFromMemory               qelTkFont::NewFromMemory + AddToCache
//     AG_FontDestroy, unref           font->Release()
//     agDefaultFont                   qelTkDefaultFont(), qelTkSetDefaultFont
//     AG_PushTextState, AG_PopTextState qelTkPushTextState, qelTkPopTextState
//     AG_TextFont, _Color, _Justify   qelTkTextFont, qelTkTextColor,
//                                     qelTkTextJustify
//     AG_TextSize                     qelTkMeasureText(text)
//     AG_TextRender                   qelTkRenderText(text)
//     AG_TextCache, AG_TextCacheGet   qelTkTextCache(widget), cache.Get(text)
//
//   Style sheets and labels (tkStyle.h, tkLabel.h)
//     agDefaultCSS                    qelTkDefaultStyleSheet()
//     AG_LoadStyleSheet               qelTkLoadStyleSheet(sheet, path)
//     AG_SetStyle(widget, "font-size") the sheet's rules
//     AG_LabelNew(parent, flags, fmt) qelTkLabel::NewFormatted(parent, flags,
//                                     fmt, ...); plain: qelTkLabel::New
//     AG_LabelText, AG_LabelJustify   label->Printf / SetText, SetJustify
//
//   The editor's widgets (tkNotebook.h, tkPane.h, tkMenu.h, tkToolbar.h,
//   tkSlider.h, tkProgressBar.h, tkFileDialog.h, tkMessageBox.h)
//     AG_NotebookNew, _Add, _Select  qelTkNotebook::New, AddTab, SelectTab
//     AG_PaneNew, AG_PaneMoveDivider qelTkPane::New, MoveDivider; the
//                                     divisions: Division(0), Division(1)
//     AG_MenuNew, agMenuRoot         qelTkMenu::New, menu->Root()
//     AG_MenuNode, AG_MenuAction,    item->AddItem, AddAction, AddActionKb,
//     AG_MenuActionKb, _Separator    AddSeparator
//     AG_PopupNew, AG_PopupShowAt    qelTkPopupMenu::New(widget), ShowAt(x, y)
//     menu items' key equivalents    qelTkBindMenuHotkeys(window, root)
//     AG_ToolbarNew, _ButtonIcon     qelTkToolbar::New, AddPush, AddToggle
//     AG_StatusbarNew, _AddLabel     qelTkStatusbar::New, AddLabel
//     AG_SliderNewFlt                qelTkSlider::NewFloat
//     AG_ProgressBarNew              qelTkProgressBar::New(parent, type, flags)
//     AG_FileDlgNew, _SetDirectory,  qelTkFileDialog::New, SetDirectory,
//     AG_FileDlgAddType              AddType
//     AG_TextMsg(AG_MSG_INFO, text)  qelTkTextMessage(INFO, text)
//     the flag words of all these    mapped by each widget's New (see its
//                                     header) and qelTkWindowFlagsFromCaller

#include "ui/toolkit/tkAlloc.h"
#include "ui/toolkit/tkBox.h"
#include "ui/toolkit/tkButton.h"
#include "ui/toolkit/tkCheckbox.h"
#include "ui/toolkit/tkCombo.h"
#include "ui/toolkit/tkClass.h"
#include "ui/toolkit/tkCore.h"
#include "ui/toolkit/tkDevice.h"
#include "ui/toolkit/tkDriver.h"
#include "ui/toolkit/tkEvent.h"
#include "ui/toolkit/tkFileDialog.h"
#include "ui/toolkit/tkFont.h"
#include "ui/toolkit/tkGui.h"
#include "ui/toolkit/tkLabel.h"
#include "ui/toolkit/tkMenu.h"
#include "ui/toolkit/tkMessageBox.h"
#include "ui/toolkit/tkNotebook.h"
#include "ui/toolkit/tkObject.h"
#include "ui/toolkit/tkPane.h"
#include "ui/toolkit/tkProgressBar.h"
#include "ui/toolkit/tkSlider.h"
#include "ui/toolkit/tkStyle.h"
#include "ui/toolkit/tkSurface.h"
#include "ui/toolkit/tkText.h"
#include "ui/toolkit/tkTextbox.h"
#include "ui/toolkit/tkTimer.h"
#include "ui/toolkit/tkTlist.h"
#include "ui/toolkit/tkToolbar.h"
#include "ui/toolkit/tkVariable.h"
#include "ui/toolkit/tkWidget.h"
#include "ui/toolkit/tkWindow.h"

#pragma once

// The one-operation listener interfaces that the widgets and sections report through. Notifiers hold
// plain pointers: a listener must outlive what it listens to, or be detached first.

class TNList;
class TNSelectionList;
class SimpleSection;

class TNListListener
{
public:
    virtual ~TNListListener() = default;
    // The selection changed by the user, or by code that asked for notification.
    virtual void listChanged(TNList* list) = 0;
};

class TNSelectionListListener
{
public:
    virtual ~TNSelectionListListener() = default;
    // The arrows changed the item, or code asked for notification.
    virtual void selectionListChanged(TNSelectionList* list) = 0;
};

class TNHeaderListener
{
public:
    virtual ~TNHeaderListener() = default;
    virtual void helpButtonClicked() = 0;
};

class SimpleSectionListener
{
public:
    virtual ~SimpleSectionListener() = default;
    virtual void sectionHelpClicked(SimpleSection* section) = 0;
};

class DialogListener
{
public:
    virtual ~DialogListener() = default;
    // buttonIndex is 0, 1 or 2, or -1 when the dialog is destroyed while this listener is attached.
    // closeDialog starts true; returning false detaches the listener.
    virtual bool dialogButtonClicked(int dialogId, int buttonIndex, bool& closeDialog) = 0;
};

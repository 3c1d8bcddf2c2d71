#pragma once

#include <memory>
#include <vector>

// An undoable edit.
class Command
{
public:
    virtual ~Command() = default;
    virtual bool perform() = 0;
    virtual bool undo() = 0;
};

// The history of performed commands, most recent last.
class UndoStack
{
public:
    virtual ~UndoStack() = default;

    // Performs the command and keeps it when it succeeds; a command that fails is deleted.
    bool perform(std::unique_ptr<Command> command);

    // Keeps an already performed command as the most recent one.
    void push(std::unique_ptr<Command> command);

    // The most recent command, or null.
    Command* getLastCommand() const;

    // Takes the most recent command off the history without undoing it; null when there is none.
    std::unique_ptr<Command> popLastCommand();

    int getNumCommands() const { return (int)commands.size(); }

private:
    std::vector<std::unique_ptr<Command>> commands;
};

/*
 * Keeps the commands in order, newest last: perform keeps a command only once it succeeds, push
 * keeps one already performed, and popLastCommand hands the newest to its caller.
 */
#include "engine/score/UndoStack.h"

bool UndoStack::perform(std::unique_ptr<Command> command)
{
    if (command == nullptr || !command->perform())
        return false;

    push(std::move(command));
    return true;
}

void UndoStack::push(std::unique_ptr<Command> command)
{
    if (command != nullptr)
        commands.push_back(std::move(command));
}

Command* UndoStack::getLastCommand() const
{
    return commands.empty() ? nullptr : commands.back().get();
}

std::unique_ptr<Command> UndoStack::popLastCommand()
{
    if (commands.empty())
        return nullptr;

    auto last = std::move(commands.back());
    commands.pop_back();
    return last;
}

#pragma once

#include <cstddef>
#include <vector>

// Shortest-path search over user-defined states, expanding the open node of least f = g + h first. Every
// node comes from a pool allocated once at construction, so a running search allocates nothing.
//
// Rules supplies the state type's callbacks as static functions:
//   static bool isGoal (const State&);
//   static bool isSameState (const State&, const State&);
//   static float stepCost (const State& parent, const State& next);
//   static float estimate (const State& state, const State& goal);
//   static bool expand (const State&, AStarSearch&);  // calls addSuccessor for every successor
// State must be default-constructible (its fresh value) and copyable.
//
// Threading: one search object is used by one thread at a time.
template <typename State, typename Rules> class AStarSearch
{
public:
    enum SearchState
    {
        notInitialised = 0,
        searching = 1,
        succeeded = 2,
        failed = 3,
        outOfMemory = 4,
    };

    static constexpr int defaultPoolSize = 100000;

    struct Node
    {
        Node* parent = nullptr;
        Node* child = nullptr; // set on the solution path only
        float g = 0.0f;        // cost from the start
        float h = 0.0f;        // estimate to the goal
        float f = 0.0f;        // g + h
        State state{};
        Node* previous = nullptr; // pool links
        Node* next = nullptr;
    };

    explicit AStarSearch(int poolSize = defaultPoolSize) { initNodePool(poolSize); }

    AStarSearch(const AStarSearch&) = delete;
    AStarSearch& operator=(const AStarSearch&) = delete;

    void setStartAndGoalStates(const State& startState, const State& goalState)
    {
        cancelRequested = false;
        start = allocateNode();
        goal = allocateNode();
        if (start == nullptr || goal == nullptr)
        {
            freeAllNodes();
            freeIfHeld(start);
            searchState = outOfMemory;
            return;
        }

        start->state = startState;
        goal->state = goalState;
        searchState = searching;
        start->g = 0.0f;
        start->h = Rules::estimate(start->state, goal->state);
        start->f = start->g + start->h;
        start->parent = nullptr;
        pushOpen(start);
        steps = 0;
    }

    int searchStep()
    {
        // A finished search stays as it is: stepping it again must not hand its nodes back twice.
        if (searchState != searching)
            return searchState;

        if (open.empty() || cancelRequested)
        {
            freeAllNodes();
            searchState = failed;
            return searchState;
        }

        ++steps;
        Node* n = popOpen();

        if (Rules::isGoal(n->state))
        {
            // The goal node stands in for n at the end of the path. It takes n's state and cost as well as
            // its parent, so that walking the solution yields the state that passed the goal test rather
            // than the placeholder the search was started with.
            goal->parent = n->parent;
            goal->g = n->g;
            goal->h = n->h;
            goal->f = n->f;
            goal->state = n->state;

            if (n != start && Rules::isSameState(n->state, start->state))
            {
                freeNode(n); // a later node back at the start: the path is the start alone
            }
            else if (n != start)
            {
                freeNode(n);
                Node* nodeChild = goal;
                Node* nodeParent = goal->parent;
                while (nodeParent != nullptr && nodeChild != start)
                {
                    nodeParent->child = nodeChild;
                    nodeChild = nodeParent;
                    nodeParent = nodeParent->parent;
                }
            }

            freeUnusedNodes();
            searchState = succeeded;
            return searchState;
        }

        successors.clear();
        if (!Rules::expand(n->state, *this))
        {
            for (Node* s : successors)
                freeNode(s);
            successors.clear();
            freeNode(n); // it is on neither list any more
            freeAllNodes();
            searchState = outOfMemory;
            return searchState;
        }

        for (Node* s : successors)
        {
            const float newG = n->g + Rules::stepCost(n->state, s->state);

            const std::size_t openIndex = findSame(open, s->state);
            if (openIndex < open.size() && open[openIndex]->g <= newG)
            {
                freeNode(s);
                continue;
            }

            const std::size_t closedIndex = findSame(closed, s->state);
            if (closedIndex < closed.size() && closed[closedIndex]->g <= newG)
            {
                freeNode(s);
                continue;
            }

            s->parent = n;
            s->g = newG;
            s->h = Rules::estimate(s->state, goal->state);
            s->f = s->g + s->h;

            if (closedIndex < closed.size())
            {
                freeNode(closed[closedIndex]);
                closed.erase(closed.begin() + (std::ptrdiff_t)closedIndex);
            }

            if (openIndex < open.size())
            {
                freeNode(open[openIndex]);
                open.erase(open.begin() + (std::ptrdiff_t)openIndex);
                rebuildOpenHeap();
            }

            pushOpen(s);
        }

        closed.push_back(n);
        return searchState;
    }

    // False when the pool is exhausted; the successor is then dropped.
    bool addSuccessor(const State& state)
    {
        Node* node = allocateNode();
        if (node == nullptr)
            return false;

        node->state = state;
        successors.push_back(node);
        return true;
    }

    void cancelSearch() { cancelRequested = true; }

    // Solution walk: from the start along the child links to the goal; null past the end.
    const State* getSolutionStart()
    {
        current = start;
        return current != nullptr ? &current->state : nullptr;
    }

    const State* getSolutionNext()
    {
        if (current == nullptr || current->child == nullptr)
            return nullptr;

        current = current->child;
        return &current->state;
    }

    // After success: returns the solution path and the goal node to the pool.
    void freeSolutionNodes()
    {
        Node* n = start;
        while (n != nullptr && n != goal)
        {
            Node* child = n->child;
            freeNode(n);
            n = child;
        }
        freeIfHeld(goal);
        start = nullptr;
        current = nullptr;
    }

    // The cost of the solution found (the goal's g).
    float getSolutionCost() const { return goal != nullptr ? goal->g : 0.0f; }

    int getState() const { return searchState; }
    int getNumNodesInUse() const { return nodesInUse; }

private:
    std::vector<Node> pool;
    std::vector<Node*> open; // binary heap, least f at the front
    std::vector<Node*> closed;
    std::vector<Node*> successors; // filled by Rules::expand
    int nodesInUse = 0;
    Node* usedHead = nullptr; // newest first
    Node* freeHead = nullptr;
    int searchState = notInitialised;
    Node* start = nullptr;
    Node* goal = nullptr;
    Node* current = nullptr;
    int steps = 0;
    bool cancelRequested = false;

    void initNodePool(int poolSize)
    {
        pool.assign((std::size_t)(poolSize > 0 ? poolSize : 0), Node{});
        for (std::size_t i = 0; i < pool.size(); ++i)
        {
            pool[i].previous = i > 0 ? &pool[i - 1] : nullptr;
            pool[i].next = i + 1 < pool.size() ? &pool[i + 1] : nullptr;
        }
        freeHead = pool.empty() ? nullptr : &pool[0];
        usedHead = nullptr;
        nodesInUse = 0;
        open.reserve(pool.size());
        closed.reserve(pool.size());
        successors.reserve(pool.size());
    }

    Node* allocateNode()
    {
        Node* node = freeHead;
        if (node == nullptr)
            return nullptr;

        freeHead = node->next;
        if (freeHead != nullptr)
            freeHead->previous = nullptr;

        node->previous = nullptr;
        node->next = usedHead;
        if (usedHead != nullptr)
            usedHead->previous = node;
        usedHead = node;
        ++nodesInUse;

        node->parent = nullptr;
        node->child = nullptr;
        node->g = node->h = node->f = 0.0f;
        node->state = State{};
        return node;
    }

    void freeNode(Node* node)
    {
        if (node->previous != nullptr)
            node->previous->next = node->next;
        else
            usedHead = node->next;
        if (node->next != nullptr)
            node->next->previous = node->previous;

        node->previous = nullptr;
        node->next = freeHead;
        if (freeHead != nullptr)
            freeHead->previous = node;
        freeHead = node;
        --nodesInUse;
    }

    void freeIfHeld(Node*& node)
    {
        if (node != nullptr)
            freeNode(node);
        node = nullptr;
    }

    void freeAllNodes()
    {
        for (Node* n : open)
            freeNode(n);
        open.clear();
        for (Node* n : closed)
            freeNode(n);
        closed.clear();
        freeIfHeld(goal);
        start = nullptr;
    }

    void freeUnusedNodes()
    {
        // The start stays for the solution walk even when it has no child.
        for (Node* n : open)
            if (n->child == nullptr && n != start)
                freeNode(n);
        open.clear();
        for (Node* n : closed)
            if (n->child == nullptr && n != start)
                freeNode(n);
        closed.clear();
    }

    static std::size_t findSame(const std::vector<Node*>& list, const State& state)
    {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (Rules::isSameState(list[i]->state, state))
                return i;
        return list.size();
    }

    // Heap of least f: a node rises only while its f is strictly below its parent's.
    void pushOpen(Node* node)
    {
        open.push_back(node);
        siftUp(open.size() - 1);
    }

    Node* popOpen()
    {
        Node* front = open.front();
        open.front() = open.back();
        open.pop_back();
        if (!open.empty())
            siftDown(0);
        return front;
    }

    void rebuildOpenHeap()
    {
        for (std::size_t i = open.size() / 2; i-- > 0;)
            siftDown(i);
    }

    void siftUp(std::size_t i)
    {
        while (i > 0)
        {
            const std::size_t parent = (i - 1) / 2;
            if (!(open[i]->f < open[parent]->f))
                break;
            std::swap(open[i], open[parent]);
            i = parent;
        }
    }

    void siftDown(std::size_t i)
    {
        for (;;)
        {
            const std::size_t left = 2 * i + 1;
            if (left >= open.size())
                return;
            std::size_t smallest = left;
            if (left + 1 < open.size() && open[left + 1]->f < open[left]->f)
                smallest = left + 1;
            if (!(open[smallest]->f < open[i]->f))
                return;
            std::swap(open[i], open[smallest]);
            i = smallest;
        }
    }
};

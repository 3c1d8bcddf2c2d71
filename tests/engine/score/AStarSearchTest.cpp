/*
 * Tests a stepwise A* search template on small directed graphs. GraphRules supplies the goal test,
 * state identity, a zero estimate, edge costs and expansion, all reading the graph through a
 * global pointer. solve sets that pointer, steps until the search leaves the searching state,
 * collects the path and cost, frees the solution nodes and checks that no pool node is still in
 * use. Most tests check one behaviour: duplicates, unreachable goals, pool exhaustion, failed
 * expansion, cancelling and stepping after the end. The last test compares costs against a
 * double-precision Dijkstra on random graphs.
 */
#include "engine/score/AStarSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <queue>
#include <random>
#include <vector>

namespace
{
struct Edge
{
    int to;
    float cost;
};

// A directed graph that the search rules below read; one graph per test at a time.
struct Graph
{
    std::vector<std::vector<Edge>> edges;
    int target = 0;
    bool failExpansion = false;
};

// The rules are static, so they reach the current graph through this pointer; a test sets it
// before stepping and clears it afterwards, so only one search runs at a time.
Graph* graph = nullptr;

struct GraphState
{
    int node = -1;
};

struct GraphRules
{
    using Search = AStarSearch<GraphState, GraphRules>;

    static bool isGoal(const GraphState& s) { return s.node == graph->target; }
    static bool isSameState(const GraphState& a, const GraphState& b) { return a.node == b.node; }
    // A zero estimate never overestimates, so the search orders nodes by path cost alone, as
    // uniform-cost search does.
    static float estimate(const GraphState&, const GraphState&) { return 0.0f; }

    // Takes the cheapest of any parallel edges: edges 0->1 costing 3 and 2 give 2. Without a
    // matching edge the result is the largest float.
    static float stepCost(const GraphState& from, const GraphState& to)
    {
        float best = std::numeric_limits<float>::max();
        for (const Edge& e : graph->edges[(size_t)from.node])
            if (e.to == to.node && e.cost < best)
                best = e.cost;
        return best;
    }

    // Adds one successor per edge, including self loops and parallel edges. Answering false is
    // what the failed-expansion test expects to end as outOfMemory.
    static bool expand(const GraphState& s, Search& search)
    {
        for (const Edge& e : graph->edges[(size_t)s.node])
            search.addSuccessor(GraphState{e.to}); // a full pool drops the successor
        return !graph->failExpansion;
    }
};

using Search = GraphRules::Search;

struct Solution
{
    int state = 0;
    std::vector<int> path;
    float cost = 0.0f;
};

Solution solve(Graph& g, int from, int poolSize = Search::defaultPoolSize,
               std::vector<int>* stepStates = nullptr)
{
    graph = &g;
    Search search(poolSize);
    search.setStartAndGoalStates(GraphState{from}, GraphState{g.target});

    Solution result;
    do
    {
        // The final step is recorded too, so a start that is the goal records exactly one step.
        result.state = search.searchStep();
        if (stepStates != nullptr)
            stepStates->push_back(result.state);
    } while (result.state == Search::searching);

    if (result.state == Search::succeeded)
    {
        for (const GraphState* s = search.getSolutionStart(); s != nullptr; s = search.getSolutionNext())
            result.path.push_back(s->node);
        result.cost = search.getSolutionCost();
        // Solution nodes are freed only on success; the check below then expects zero nodes in use
        // for every outcome.
        search.freeSolutionNodes();
    }

    EXPECT_EQ(search.getNumNodesInUse(), 0) << "every node goes back to the pool";
    graph = nullptr;
    return result;
}

// Reference shortest distances from one node, in doubles.
std::vector<double> dijkstra(const Graph& g, int from)
{
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> dist(g.edges.size(), inf);
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<Item>> queue;
    dist[(size_t)from] = 0.0;
    queue.push({0.0, from});
    while (!queue.empty())
    {
        const auto [d, u] = queue.top();
        queue.pop();
        if (d > dist[(size_t)u])
            continue;
        for (const Edge& e : g.edges[(size_t)u])
            if (d + e.cost < dist[(size_t)e.to])
            {
                dist[(size_t)e.to] = d + e.cost;
                queue.push({dist[(size_t)e.to], e.to});
            }
    }
    return dist;
}

double pathCost(const Graph& g, const std::vector<int>& path)
{
    // A single-node path costs 0, and each step takes the cheapest matching edge.
    double sum = 0.0;
    for (size_t i = 1; i < path.size(); ++i)
    {
        double best = std::numeric_limits<double>::infinity();
        for (const Edge& e : g.edges[(size_t)path[i - 1]])
            if (e.to == path[i])
                best = std::min(best, (double)e.cost);
        sum += best; // infinite when the path uses an edge the graph does not have
    }
    return sum;
}
} // namespace

TEST(AStarSearch, StartThatIsTheGoalSucceedsInOneStepWithTheStartAlone)
{
    Graph g;
    // The edge to node 1 exists but is never needed, since node 0 is already the goal.
    g.edges = {{{1, 1.0f}}, {}};
    g.target = 0;

    std::vector<int> steps;
    const Solution s = solve(g, 0, Search::defaultPoolSize, &steps);

    EXPECT_EQ(s.state, Search::succeeded);
    EXPECT_EQ(steps.size(), 1u);
    EXPECT_EQ(s.path, std::vector<int>({0}));
    EXPECT_EQ(s.cost, 0.0f);
}

TEST(AStarSearch, CheaperDuplicateReplacesTheOpenNode)
{
    // 0 -> 1 costs 5 directly, 2 by way of 2; node 1 is open with g 5 when the cheaper one arrives.
    // Nodes 4 to 7 keep the open heap busy with costs on both sides of the replaced node's.
    Graph g;
    // Tracing costs, 0->2->1 gives g 1 + 1 = 2, below the direct 5, then 1->3 adds 1 for a total
    // of 3.
    g.edges.resize(8);
    g.edges[0] = {{1, 5.0f}, {2, 1.0f}, {4, 3.0f}, {5, 6.0f}, {6, 2.5f}, {7, 9.0f}};
    g.edges[2] = {{1, 1.0f}};
    g.edges[1] = {{3, 1.0f}};
    g.target = 3;

    const Solution s = solve(g, 0);

    ASSERT_EQ(s.state, Search::succeeded);
    EXPECT_EQ(s.path, std::vector<int>({0, 2, 1, 3}));
    EXPECT_EQ(s.cost, 3.0f);
}

TEST(AStarSearch, DuplicateAtEqualOrHigherCostIsDiscarded)
{
    // Node 1 is reached first at cost 2; the later way through 2 costs 2 (equal) or 3 (higher).
    for (float viaTwo : {1.0f, 2.0f})
    {
        Graph g;
        g.edges.resize(4);
        g.edges[0] = {{1, 2.0f}, {2, 1.0f}};
        g.edges[2] = {{1, viaTwo}};
        g.edges[1] = {{3, 1.0f}};
        g.target = 3;

        const Solution s = solve(g, 0);

        ASSERT_EQ(s.state, Search::succeeded);
        EXPECT_EQ(s.path, std::vector<int>({0, 1, 3})) << viaTwo;
        EXPECT_EQ(s.cost, 3.0f);
    }
}

TEST(AStarSearch, UnreachableGoalFailsAndReturnsEveryNode)
{
    Graph g;
    // Nodes 0 and 1 form a cycle and nothing leads to node 2; the search has to stop once both are
    // closed.
    g.edges = {{{1, 1.0f}}, {{0, 1.0f}}, {}};
    g.target = 2;

    const Solution s = solve(g, 0);

    EXPECT_EQ(s.state, Search::failed);
    EXPECT_TRUE(s.path.empty());
}

TEST(AStarSearch, ExhaustedPoolDropsSuccessorsButNeverFailsAStep)
{
    // Node 0 fans out to 50 nodes; only the last leads to the goal, so with a small pool it is dropped.
    Graph g;
    g.edges.resize(53);
    for (int i = 1; i <= 50; ++i)
        g.edges[0].push_back({i, 1.0f});
    g.edges[50] = {{51, 1.0f}};
    g.target = 51;

    // Of the sizes tried, only 100 is expected to reach the goal; 3, 10 and 52 are expected to
    // fail, and no step may report outOfMemory.
    for (int poolSize : {3, 10, 52, 100})
    {
        std::vector<int> steps;
        const Solution s = solve(g, 0, poolSize, &steps);

        for (int st : steps)
            EXPECT_NE(st, Search::outOfMemory) << poolSize;

        if (poolSize >= 53)
        {
            EXPECT_EQ(s.state, Search::succeeded) << poolSize;
            EXPECT_EQ(s.path, std::vector<int>({0, 50, 51}));
        }
        else
        {
            EXPECT_EQ(s.state, Search::failed) << poolSize << " (the way to the goal was dropped)";
        }
    }
}

TEST(AStarSearch, ExpansionAnsweringFalseEndsOutOfMemory)
{
    Graph g;
    // The start's first expansion answers false, so the search ends after one step.
    g.edges = {{{1, 1.0f}}, {}};
    g.target = 1;
    g.failExpansion = true;

    std::vector<int> steps;
    const Solution s = solve(g, 0, Search::defaultPoolSize, &steps);

    EXPECT_EQ(s.state, Search::outOfMemory);
    EXPECT_EQ(steps.size(), 1u);
}

TEST(AStarSearch, CancelFailsTheNextStep)
{
    Graph g;
    g.edges = {{{1, 1.0f}}, {{2, 1.0f}}, {}};
    g.target = 2;
    graph = &g;

    Search search;
    search.setStartAndGoalStates(GraphState{0}, GraphState{2});
    // The first step expands node 0 only, so the goal two edges away is not reached yet.
    EXPECT_EQ(search.searchStep(), Search::searching);
    search.cancelSearch();
    // Steps after a cancel keep failing, and the cancel has already returned every node to the
    // pool.
    EXPECT_EQ(search.searchStep(), Search::failed);
    EXPECT_EQ(search.searchStep(), Search::failed);
    EXPECT_EQ(search.getNumNodesInUse(), 0);
    graph = nullptr;
}

TEST(AStarSearch, SteppingAFinishedSearchChangesNothing)
{
    Graph g;
    g.edges = {{{1, 1.0f}}, {}};
    g.target = 1;
    graph = &g;

    Search search;
    search.setStartAndGoalStates(GraphState{0}, GraphState{1});
    while (search.searchStep() == Search::searching)
    {
    }
    ASSERT_EQ(search.getState(), Search::succeeded);
    // A finished search keeps its solution nodes until freeSolutionNodes, and further steps
    // neither change the state nor use more nodes.
    const int inUse = search.getNumNodesInUse();
    EXPECT_EQ(search.searchStep(), Search::succeeded);
    EXPECT_EQ(search.getNumNodesInUse(), inUse);
    search.freeSolutionNodes();
    EXPECT_EQ(search.getNumNodesInUse(), 0);
    graph = nullptr;
}

TEST(AStarSearch, MatchesDijkstraOnRandomSmallGraphs)
{
    // A fixed seed makes each trial repeatable, so a failing trial number can be rerun.
    std::mt19937 random(1234);
    for (int trial = 0; trial < 300; ++trial)
    {
        const int nodes = 2 + (int)(random() % 12);
        Graph g;
        g.edges.resize((size_t)nodes);
        // Between 0 and 3 * nodes edges, with self loops and parallel edges allowed; the target
        // may be node 0 itself.
        const int edgeCount = (int)(random() % (size_t)(nodes * 3 + 1));
        for (int e = 0; e < edgeCount; ++e)
        {
            const int from = (int)(random() % (size_t)nodes);
            const int to = (int)(random() % (size_t)nodes);
            // Whole and half costs add up exactly in floats, zero costs included.
            g.edges[(size_t)from].push_back({to, (float)(random() % 20) * 0.5f});
        }
        g.target = (int)(random() % (size_t)nodes);

        const std::vector<double> expected = dijkstra(g, 0);
        const Solution s = solve(g, 0);

        if (std::isinf(expected[(size_t)g.target]))
        {
            EXPECT_EQ(s.state, Search::failed) << "trial " << trial;
            continue;
        }

        ASSERT_EQ(s.state, Search::succeeded) << "trial " << trial;
        ASSERT_FALSE(s.path.empty());
        EXPECT_EQ(s.path.front(), 0);
        EXPECT_EQ(s.path.back(), g.target);
        // Comparing with exact equality works because half costs add up exactly both in float and
        // in double.
        EXPECT_EQ((double)s.cost, expected[(size_t)g.target]) << "trial " << trial;
        EXPECT_EQ(pathCost(g, s.path), expected[(size_t)g.target]) << "trial " << trial;
    }
}

/*
 * Builds a nuclide's decay chain from the database and works out how many atoms of its members
 * exist after a given time. TCircuit::Build walks outward from the root, filling Nuclides with the
 * members and Decays with the branches between them. Calc then climbs the Parents links and sums
 * one Bateman term per path, and GetActivity turns the resulting Atoms into an activity, so the
 * calls need that order. Members refer to each other by database number, not by pointer, so the
 * owning lists can be deep-copied without relinking.
 */
#include "IsoDecay.h"

#include "IsoDataModule.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

TNuclides::TNuclides(const TNuclides& other)
{
    *this = other;
}

TNuclides& TNuclides::operator=(const TNuclides& other)
{
    if (this == &other)
        return *this;
    // The copies are made aside first, so an allocation that throws leaves the old list intact.
    // Pointers taken from the old list dangle once it is replaced.
    std::vector<std::unique_ptr<TNuclide>> copy;
    copy.reserve(other.FItems.size());
    for (const auto& n : other.FItems)
        copy.push_back(std::make_unique<TNuclide>(*n));
    FItems = std::move(copy);
    return *this;
}

TNuclide* TNuclides::GetItem(int index)
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

const TNuclide* TNuclides::GetItem(int index) const
{
    return index >= 0 && index < Count() ? FItems[static_cast<std::size_t>(index)].get() : nullptr;
}

void TNuclides::Add(std::unique_ptr<TNuclide> nuclide)
{
    if (nuclide)
        FItems.push_back(std::move(nuclide));
}

void TNuclides::Delete(int index)
{
    // Later nuclides move down one index, but pointers to them stay valid because the list holds
    // pointers, not objects.
    if (index >= 0 && index < Count())
        FItems.erase(FItems.begin() + index);
}

const TNuclide* TNuclides::FindByNumber(int number) const
{
    for (const auto& n : FItems)
        if (n->Number == number)
            return n.get();
    return nullptr;
}

const TNuclide* TNuclides::FindByName(const QString& name) const
{
    for (const auto& n : FItems)
        if (n->Name.compare(name, Qt::CaseInsensitive) == 0)
            return n.get();
    return nullptr;
}

TNuclide* TNuclides::FindByNumber(int number)
{
    // as_const selects the const overload; without it this function would call itself without end.
    return const_cast<TNuclide*>(std::as_const(*this).FindByNumber(number));
}

void TNuclides::AddCopies(const TNuclides& other)
{
    for (const auto& n : other.FItems) {
        const TNuclide* same = FindByName(n->Name);
        // With number 12 here and 15 in the other list under one name, the copy is added; an entry
        // numbered 0 here blocks it by name alone.
        if (!same || (same->Number != 0 && same->Number != n->Number))
            FItems.push_back(std::make_unique<TNuclide>(*n));
    }
}

namespace iso {

void TLines::SortByEnergy()
{
    std::stable_sort(FItems.begin(), FItems.end(), [](const TLine& a, const TLine& b) { return a.Energy < b.Energy; });
}

void TLines::MergeCloseLines()
{
    SortByEnergy();
    for (std::size_t i = 0; i < FItems.size(); ++i) {
        // Sorted: every line closer than the tolerance follows this one directly.
        while (i + 1 < FItems.size() && FItems[i + 1].Energy - FItems[i].Energy < kMergeTolerance) {
            // The kept line's energy does not move: of lines at 100.0000, 100.0006 and 100.0012
            // keV the second joins the first, but the third lies 0.0012 above it and stays. Fields
            // other than Emission remain those of the lowest line.
            FItems[i].Emission += FItems[i + 1].Emission;
            FItems.erase(FItems.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        }
    }
}

} // namespace iso

TDecay::TDecay(const TDecay& other)
    : Number(other.Number), Mode(other.Mode), Spin(other.Spin), Branching(other.Branching), Energy(other.Energy),
      Parent(std::make_unique<TNuclide>(*other.Parent)), Child(std::make_unique<TNuclide>(*other.Child))
{
}

TDecay& TDecay::operator=(const TDecay& other)
{
    if (this != &other) {
        // Copying may throw before anything here has changed; after the swaps the copy holds the
        // old ends and frees them.
        TDecay copy(other);
        std::swap(Number, copy.Number);
        std::swap(Mode, copy.Mode);
        std::swap(Spin, copy.Spin);
        std::swap(Branching, copy.Branching);
        std::swap(Energy, copy.Energy);
        std::swap(Parent, copy.Parent);
        std::swap(Child, copy.Child);
    }
    return *this;
}

const TDecay* TDecays::Find(int parentNumber, int childNumber) const
{
    for (const auto& d : FItems)
        if (d->Parent && d->Child && d->Parent->Number == parentNumber && d->Child->Number == childNumber)
            return d.get();
    return nullptr;
}

TCircuit::TCircuit(const QString& name, const TFilter* filter, int number) : Filter(filter), Name(name), Number(number)
{
    // The directions are read once, here; Build only tests the stored pointer for null.
    if (filter)
        Directions = filter->Directions;
}

int TCircuit::Build(TIsoData& data)
{
    auto root = std::make_unique<TNuclide>();
    if (const int r = data.GetNuclide(Name, Number, root.get()); r < 0)
        return r;
    if (!Filter)
        Directions = 2;
    TNuclide* rootPtr = root.get();
    Nuclides.Add(std::move(root));
    for (const int direction : {1, 0}) { // the daughters pass, then the ancestors pass
        const bool daughters = direction == 1;
        if (!(Directions & (daughters ? 2 : 1)))
            continue;
        // Beyond the root, a nuclide is queued only when it is first added, so a loop in the decay
        // data cannot keep this going.
        std::vector<int> queue{rootPtr->Number};
        while (!queue.empty()) {
            TNuclide* current = Nuclides.FindByNumber(queue.front());
            queue.erase(queue.begin());
            TDecays branches;
            if (const int r = data.GetDecays(current, daughters ? 1 : 0, &branches); r < 0)
                return r;
            for (int b = 0; b < branches.Count(); ++b) {
                const TDecay& branch = *branches.GetItem(b);
                const TNuclide& other = daughters ? *branch.Child : *branch.Parent;
                TNuclide* next = Nuclides.FindByNumber(other.Number);
                if (!next) {
                    auto member = std::make_unique<TNuclide>(other);
                    data.GetNuclide(member->Name, member->Number, member.get());
                    // The pointer is taken before the move empties member, and it survives the
                    // list's growth.
                    next = member.get();
                    Nuclides.Add(std::move(member));
                    queue.push_back(next->Number);
                }
                Decays.Add(std::make_unique<TDecay>(branch));
                if (daughters) {
                    current->Children.Items.push_back({next->Number, next->Name});
                    next->Parents.Items.push_back({current->Number, current->Name});
                } else {
                    // The ancestors pass leaves current's Parents alone, so Calc's climb from a
                    // daughter still ends at the root.
                    next->Children.Items.push_back({current->Number, current->Name});
                }
            }
        }
    }
    return 0;
}

namespace {

// Bateman term of one path (top first): the atoms of its last member after t from n0 atoms of the
// top, through the path's branchings.
long double BatemanTerm(const std::vector<const TNuclide*>& path, const TDecays& decays, long double n0, long double t)
{
    const std::size_t n = path.size();
    // The last member's constant stays out of the product, so a path of one gives n0 * exp(-Lambda
    // * t).
    long double prod = 1;
    for (std::size_t i = 0; i + 1 < n; ++i)
        prod *= path[i]->Lambda;
    long double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const long double li = path[i]->Lambda;
        long double d = 1;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i)
                continue;
            long double dij = path[j]->Lambda - li;
            if (dij == 0)
                dij = li / 1e10L; // equal constants: the degenerate limit, kept finite
            d *= dij;
        }
        // For constants 1 and 3 per second and t = ln 2 s the terms are 0.5 / 2 and 0.125 / -2,
        // sum 0.1875; 1000 top atoms with branching 0.5 then give 93.75.
        sum += std::exp(-li * t) / d;
    }
    long double branching = 1;
    for (std::size_t k = 0; k + 1 < n; ++k)
        if (const TDecay* b = decays.Find(path[k]->Number, path[k + 1]->Number))
            branching *= b->Branching;
    return branching * prod * sum * n0;
}

} // namespace

void TCircuit::Calc(long double activity, long double seconds)
{
    // Build runs the daughters pass first, starting at the root, so the first branch found there
    // has the root as its parent.
    const TDecay* first = Decays.GetItem(0);
    if (!first || !first->Parent)
        return;
    const TNuclide* root = Nuclides.FindByNumber(first->Parent->Number);
    if (!root || root->Lambda == 0)
        return;
    // An activity of 1000 per second at Lambda 0.001 means 1e6 atoms.
    const long double n0 = activity / root->Lambda;
    for (int m = 0; m < Nuclides.Count(); ++m) {
        TNuclide* member = Nuclides.GetItem(m);
        member->Atoms = 0;
        // Every path from the member up its parents to a member without parents; a parent already
        // on the path (a loop in the database) is not followed again.
        std::vector<const TNuclide*> upwards{member};
        std::function<void()> walk = [&] {
            const TNuclide* top = upwards.back();
            if (top->Parents.Items.empty()) {
                // upwards runs from the member to the top, while BatemanTerm expects the top
                // first.
                std::vector<const TNuclide*> path(upwards.rbegin(), upwards.rend());
                member->Atoms += BatemanTerm(path, Decays, n0, seconds);
                return;
            }
            for (const TNuclideRef& ref : top->Parents.Items) {
                const TNuclide* parent = Nuclides.FindByNumber(ref.Number);
                if (!parent || std::find(upwards.begin(), upwards.end(), parent) != upwards.end())
                    continue;
                upwards.push_back(parent);
                walk();
                // Restores the path for the next parent; a member with two parents sums the terms
                // of both routes.
                upwards.pop_back();
            }
        };
        walk();
    }
}

long double TCircuit::GetActivity(const TNuclide& nuclide) const
{
    // After Calc with 0 seconds the root gives back the activity passed in.
    return nuclide.Atoms * nuclide.Lambda;
}

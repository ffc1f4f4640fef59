// Stand-ins for functions whose owning component is not built yet.
// Each does the least its callers need and names the component that will own it;
// it is deleted in the change that brings that component.

-- Sample stores an owner makes beside a real store: which store each is for, and until when its
-- sample goods stand (after that, switching into it is refused and a fresh one is made).
ALTER TABLE tenants ADD COLUMN demo_for uuid REFERENCES tenants(id);
ALTER TABLE tenants ADD COLUMN seeded_until timestamptz;
